// Observers of the simulation: the screen hook and the observers told when a
// message box or dialog appears and when a run ends, and the idle observers
// consulted before the scripted user acts.
#include "internal.h"

namespace win16 {

using namespace win16::user;

void SetScreenHook(std::function<void(ScreenEvent, HWND)> hook) { S().screenHook = std::move(hook); }

int AddScreenObserver(std::function<void(ScreenEvent, HWND)> observer) {
  int id = S().nextObserver++;
  S().screenObservers[id] = std::move(observer);
  return id;
}

void RemoveScreenObserver(int id) { S().screenObservers.erase(id); }

void NotifyScreen(ScreenEvent event, HWND hwnd) {
  if (S().screenHook) S().screenHook(event, hwnd);
  // An observer may remove itself (or start a program that adds others).
  std::vector<std::function<void(ScreenEvent, HWND)>> observers;
  for (auto& [_, o] : S().screenObservers) observers.push_back(o);
  for (auto& o : observers) o(event, hwnd);
}

int AddIdleObserver(std::function<bool()> observer) {
  int id = S().nextObserver++;
  S().idleObservers[id] = std::move(observer);
  return id;
}

void RemoveIdleObserver(int id) { S().idleObservers.erase(id); }

}  // namespace win16
