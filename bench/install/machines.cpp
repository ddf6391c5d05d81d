/*
 * Prepares and runs machines for the install benchmarks. LightImage reads the built installer and
 * writes it anew with one resource shrunk; FreshMachine can lay that result over the installer of
 * a newly created machine, and RunOnce then installs on it. The machine directory is the state
 * they share, so FreshMachine comes before the run.
 */
#include "machines.h"

#include <fstream>
#include <sstream>

#include "defaultmachine.h"
#include "session.h"
#include "win16host/ne.h"
#include "win16host/nebuild.h"

namespace fs = std::filesystem;

namespace benchinstall {

std::vector<uint8_t> LightImage(std::string* error) {
  std::ifstream in(hcinstall::BuiltImage(), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string image = ss.str();
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  win16::ne::ImageInfo info;
  if (!win16::ne::ReadImage(bytes, &info, error)) return {};
  win16::ne::ImageLayout layout;
  layout.moduleName = "INSTALL";
  layout.fileLength = static_cast<uint32_t>(image.size());
  for (const auto& entry : info.resources) {
    win16::ne::Resource r;
    r.type = entry.type;
    r.name = entry.name;
    r.data.assign(bytes.begin() + entry.offset, bytes.begin() + entry.offset + entry.length);
    // Replaces only this resource's copied data with four zero bytes; the others go into the
    // layout unchanged.
    if (entry.type.isInt() && entry.type.id == 300 && entry.name.id == 5) r.data.assign(4, 0);
    layout.resources.push_back(r);
  }
  std::vector<uint8_t> light;
  if (!win16::ne::WriteImage(layout, &light, error)) return {};
  return light;
}

bool FreshMachine(const fs::path& dir, const std::vector<uint8_t>* light, std::string* error) {
  // Whatever an earlier run left in the directory is deleted, so each machine starts from the same
  // state.
  fs::remove_all(dir);
  if (!hcinstall::CreateDefaultMachine(dir, hcinstall::BuiltImage(), error)) return false;
  if (light)
    std::ofstream(dir / "C" / "DOWNLOAD" / "INSTALL.EXE", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(light->data()), static_cast<std::streamsize>(light->size()));
  return true;
}

bool RunOnce(const fs::path& dir, std::string* error) {
  hcinstall::Options o;
  o.machine = dir;
  o.input = "";
  o.summary = false;
  std::ostringstream out, err;
  if (hcinstall::Run(o, out, err) == 0) return true;
  *error = err.str();
  return false;
}

}  // namespace benchinstall
