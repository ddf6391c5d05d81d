// The scripted user: parsing the action list and handing out one action each
// time the program waits for the user.
#include <cctype>

#include "internal.h"
#include "win16host/inputsim.h"
#include "win16host/machine.h"

namespace win16 {

namespace {
// One action of the script language. takesText says that an argument must follow the name.
struct Word {
  const char* name;
  ScriptAction::Kind kind;
  bool takesText;
};
// Read in both directions: ParseScript looks up by name, ToString by kind. A kind with no row here
// prints as "?".
constexpr Word kWords[] = {
    {"ok", ScriptAction::Ok, false},
    {"cancel", ScriptAction::Cancel, false},
    {"yes", ScriptAction::Yes, false},
    {"no", ScriptAction::No, false},
    {"abort", ScriptAction::Abort, false},
    {"retry", ScriptAction::Retry, false},
    {"ignore", ScriptAction::Ignore, false},
    {"close", ScriptAction::Close, false},
    {"endsession", ScriptAction::EndSession, false},
    {"wait", ScriptAction::Wait, false},
    {"type", ScriptAction::Type, true},
    {"key", ScriptAction::Key, true},
    {"click", ScriptAction::Click, true},
    {"choose", ScriptAction::Choose, true},
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Doubles inner quotes, the form ParseScript undoes: say "hi" becomes "say ""hi""".
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}
}  // namespace

std::string ScriptAction::ToString() const {
  for (const Word& w : kWords)
    if (w.kind == kind) return w.takesText ? std::string(w.name) + " " + Quote(text) : std::string(w.name);
  return "?";
}

// Builds the list locally and hands it over at the end, so *out is untouched when parsing fails.
// Either pointer may be null. Empty actions between semicolons are skipped, and an empty script
// yields an empty list.
bool ParseScript(std::string_view script, std::vector<ScriptAction>* out, std::string* error) {
  std::vector<ScriptAction> actions;
  size_t i = 0, n = script.size();
  // Offsets count from 0 inside the parser but from 1 in the message. The false it returns lets
  // each error exit be a single return statement.
  auto fail = [&](size_t at, const std::string& why) {
    if (error) *error = "script, at character " + std::to_string(at + 1) + ": " + why;
    return false;
  };
  for (;;) {
    while (i < n && IsBlank(script[i])) ++i;
    if (i >= n) break;
    if (script[i] == ';') {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < n && std::isalpha(static_cast<unsigned char>(script[i]))) ++i;
    // Names match in any letter case. The word ends at the first character that is not a letter,
    // so type"abc" needs no blank before the quote.
    std::string word = user::Upper(script.substr(start, i - start));
    if (word.empty()) return fail(start, std::string("unexpected '") + script[start] + "'");
    const Word* found = nullptr;
    for (const Word& w : kWords)
      if (user::Upper(w.name) == word) found = &w;
    if (!found) return fail(start, "unknown action '" + std::string(script.substr(start, i - start)) + "'");
    ScriptAction a{found->kind, ""};
    while (i < n && IsBlank(script[i])) ++i;
    if (found->takesText) {
      // Only a missing argument is refused here. An explicit "" passes this test and gives empty
      // text.
      if (i >= n || script[i] == ';') return fail(i, "'" + std::string(found->name) + "' needs an argument");
      if (script[i] == '"') {
        // Remembers the opening quote, so an unterminated text is reported where it began and not
        // at the end of the script.
        size_t open = i++;
        for (;;) {
          if (i >= n) return fail(open, "unterminated quoted text");
          if (script[i] == '"') {
            // Two quotes in a row stand for one quote in the text; a single one closes it. A
            // semicolon inside the quotes is plain text.
            if (i + 1 < n && script[i + 1] == '"') {
              a.text += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          a.text += script[i++];
        }
      } else if (a.kind == ScriptAction::Click) {
        // A label is the rest of the action, inner blanks included.
        while (i < n && script[i] != ';') {
          if (script[i] == '"') return fail(i, "a quote inside an unquoted argument");
          a.text += script[i++];
        }
        while (!a.text.empty() && IsBlank(a.text.back())) a.text.pop_back();
      } else {
        // Other unquoted arguments end at the first blank. In "type a b" the text is "a", and the
        // b then fails the check for a semicolon below.
        while (i < n && script[i] != ';' && !IsBlank(script[i])) {
          if (script[i] == '"') return fail(i, "a quote inside an unquoted argument");
          a.text += script[i++];
        }
      }
      while (i < n && IsBlank(script[i])) ++i;
      if (a.kind == ScriptAction::Key) {
        // The null outputs ask for validation only, so a bad key name fails at parse time and not
        // in the middle of a run.
        if (!ParseKeyName(a.text, nullptr, nullptr, nullptr))
          return fail(start, "unknown key '" + a.text +
                                 "' (enter, escape, tab, space, backspace, delete, left, right, up, down, home, end "
                                 "or f4, after shift+ or alt+ if held)");
        a.text = text::Lower(a.text);
      }
    }
    if (i < n && script[i] != ';') return fail(i, "expected ';' after '" + std::string(found->name) + "'");
    actions.push_back(std::move(a));
  }
  if (out) *out = std::move(actions);
  return true;
}

// Parses into a local list first, so a faulty script leaves the current one and its position as
// they were.
bool SetScript(std::string_view script, std::string* error) {
  std::vector<ScriptAction> actions;
  if (!ParseScript(script, &actions, error)) return false;
  user::S().script = std::move(actions);
  user::S().scriptNext = 0;
  return true;
}

bool LoadMachineScript(std::string* error) { return SetScript(MachineSetting("Input", "Script"), error); }

// Copies the actions from scriptNext onward, without consuming them.
std::vector<ScriptAction> RemainingScript() {
  user::State& s = user::S();
  return std::vector<ScriptAction>(s.script.begin() + long(s.scriptNext), s.script.end());
}

}  // namespace win16

namespace win16::user {

// Consumes one action. When the list is used up it returns false and leaves *a unchanged.
bool NextScriptAction(ScriptAction* a) {
  State& s = S();
  if (s.scriptNext >= s.script.size()) return false;
  *a = s.script[s.scriptNext++];
  return true;
}

void ResetScript() {
  S().script.clear();
  S().scriptNext = 0;
}

}  // namespace win16::user
