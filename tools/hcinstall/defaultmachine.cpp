// The default machine: a fresh Windows 3.1 installation on drive C with the
// installer downloaded into C:\DOWNLOAD and a document attached to it.
#include "defaultmachine.h"

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>

#include "common/cli.h"
#include "common/input.h"

namespace fs = std::filesystem;

namespace hcinstall {

namespace {

// Both false with the system's reason in *why.
bool WriteFile(const fs::path& p, std::string_view bytes, std::string* why) {
  // The stream gives no reason for a failure, so errno is read afterwards. It is cleared first
  // because a successful call need not reset it, and an old value would be reported as the cause.
  // If it is still 0 after a failure, EIO stands in.
  errno = 0;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  // If the open failed, this writes nothing and the stream stays failed, so a single test at the
  // end covers opening, writing and closing.
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, and a full disk may show only then, so the test has to
  // come after it.
  out.close();
  if (out) return true;
  *why = hctool::IoError("write", p.string(), errno ? errno : EIO);
  return false;
}

// A Windows 3.1 WIN.INI as the setup of a fresh installation leaves it.
const char kWinIni[] =
    "[windows]\r\n"
    "spooler=yes\r\n"
    "load=\r\n"
    "run=\r\n"
    "Beep=yes\r\n"
    "NullPort=None\r\n"
    "BorderWidth=3\r\n"
    "CursorBlinkRate=530\r\n"
    "DoubleClickSpeed=452\r\n"
    "Programs=com exe bat pif\r\n"
    "Documents=\r\n"
    "DeviceNotSelectedTimeout=15\r\n"
    "TransmissionRetryTimeout=45\r\n"
    "KeyboardSpeed=31\r\n"
    "ScreenSaveActive=0\r\n"
    "ScreenSaveTimeOut=120\r\n"
    "device=\r\n"
    "\r\n"
    "[Desktop]\r\n"
    "Pattern=(None)\r\n"
    "Wallpaper=(None)\r\n"
    "GridGranularity=0\r\n"
    "IconSpacing=75\r\n"
    "TileWallpaper=0\r\n"
    "\r\n"
    "[Extensions]\r\n"
    "cal=calendar.exe ^.cal\r\n"
    "crd=cardfile.exe ^.crd\r\n"
    "trm=terminal.exe ^.trm\r\n"
    "txt=notepad.exe ^.txt\r\n"
    "ini=notepad.exe ^.ini\r\n"
    "pcx=pbrush.exe ^.pcx\r\n"
    "bmp=pbrush.exe ^.bmp\r\n"
    "wri=write.exe ^.wri\r\n"
    "rec=recorder.exe ^.rec\r\n"
    "hlp=winhelp.exe ^.hlp\r\n"
    "\r\n"
    "[intl]\r\n"
    "sLanguage=enu\r\n"
    "sCountry=United States\r\n"
    "iCountry=1\r\n"
    "iDate=0\r\n"
    "iTime=0\r\n"
    "iTLZero=0\r\n"
    "sShortDate=M/d/yy\r\n"
    "sLongDate=dddd, MMMM dd, yyyy\r\n"
    "sTime=:\r\n"
    "sDecimal=.\r\n"
    "sThousand=,\r\n"
    "sCurrency=$\r\n"
    "\r\n"
    "[ports]\r\n"
    "LPT1:=\r\n"
    "LPT2:=\r\n"
    "COM1:=9600,n,8,1,x\r\n"
    "COM2:=9600,n,8,1,x\r\n"
    "FILE:=\r\n"
    "\r\n"
    "[fonts]\r\n"
    "Arial (TrueType)=ARIAL.FOT\r\n"
    "Courier New (TrueType)=COUR.FOT\r\n"
    "Times New Roman (TrueType)=TIMES.FOT\r\n"
    "MS Sans Serif 8,10,12,14,18,24 (VGA res)=SSERIFE.FON\r\n"
    "\r\n"
    "[FontSubstitutes]\r\n"
    "Helv=MS Sans Serif\r\n"
    "Tms Rmn=MS Serif\r\n"
    "\r\n"
    "[TrueType]\r\n"
    "\r\n"
    "[PrinterPorts]\r\n"
    "\r\n"
    "[devices]\r\n"
    "\r\n"
    "[colors]\r\n"
    "Background=192 192 192\r\n"
    "AppWorkspace=255 255 255\r\n"
    "Window=255 255 255\r\n"
    "WindowText=0 0 0\r\n"
    "Menu=255 255 255\r\n"
    "MenuText=0 0 0\r\n"
    "ActiveTitle=0 0 128\r\n"
    "InactiveTitle=255 255 255\r\n"
    "TitleText=255 255 255\r\n"
    "ButtonFace=192 192 192\r\n"
    "ButtonShadow=128 128 128\r\n"
    "ButtonText=0 0 0\r\n"
    "\r\n"
    "[sounds]\r\n"
    "SystemDefault=ding.wav,Default Beep\r\n"
    "SystemExclamation=chord.wav,Exclamation\r\n"
    "SystemStart=tada.wav,Windows Start\r\n"
    "SystemExit=chimes.wav,Windows Exit\r\n";

// The two group paths must match the files that CreateDefaultMachine writes from kMainGroup and
// kAccessoriesGroup. They are paths on the machine's own drive C, not on the host.
const char kProgmanIni[] =
    "[Settings]\r\n"
    "Window=60 28 565 388 1\r\n"
    "SaveSettings=1\r\n"
    "MinOnRun=0\r\n"
    "AutoArrange=1\r\n"
    "\r\n"
    "[Groups]\r\n"
    "Group1=C:\\WINDOWS\\MAIN.GRP\r\n"
    "Group2=C:\\WINDOWS\\ACCESSOR.GRP\r\n";

// The group is plain text in INI form with its items numbered from 1, unlike the binary .GRP files
// of a real Windows 3.1.
const char kMainGroup[] =
    "[Group]\r\nName=Main\r\n"
    "\r\n[Item1]\r\nTitle=File Manager\r\nCommand=WINFILE.EXE\r\nIconPath=\r\nIconIndex=0\r\nPosition=\r\n"
    "DefaultDir=\r\nHotKey=\r\nMinimize=0\r\n"
    "\r\n[Item2]\r\nTitle=Control Panel\r\nCommand=CONTROL.EXE\r\nIconPath=\r\nIconIndex=0\r\nPosition=\r\n"
    "DefaultDir=\r\nHotKey=\r\nMinimize=0\r\n"
    "\r\n[Item3]\r\nTitle=MS-DOS Prompt\r\nCommand=DOSPRMPT.PIF\r\nIconPath=\r\nIconIndex=0\r\nPosition=\r\n"
    "DefaultDir=\r\nHotKey=\r\nMinimize=0\r\n";

const char kAccessoriesGroup[] =
    "[Group]\r\nName=Accessories\r\n"
    "\r\n[Item1]\r\nTitle=Notepad\r\nCommand=NOTEPAD.EXE\r\nIconPath=\r\nIconIndex=0\r\nPosition=\r\n"
    "DefaultDir=\r\nHotKey=\r\nMinimize=0\r\n"
    "\r\n[Item2]\r\nTitle=Write\r\nCommand=WRITE.EXE\r\nIconPath=\r\nIconIndex=0\r\nPosition=\r\n"
    "DefaultDir=\r\nHotKey=\r\nMinimize=0\r\n"
    "\r\n[Item3]\r\nTitle=Calculator\r\nCommand=CALC.EXE\r\nIconPath=\r\nIconIndex=0\r\nPosition=\r\n"
    "DefaultDir=\r\nHotKey=\r\nMinimize=0\r\n";

// "C=C" ties drive C: to the folder C that CreateDefaultMachine makes beside this file. Program
// and CurrentDir must agree with the place where it writes INSTALL.EXE, and WindowsDir with the
// folder that gets WIN.INI.
const char kMachineIni[] =
    "; A Windows 3.1 machine with one hard disk C:. The installer was downloaded\r\n"
    "; into C:\\DOWNLOAD with a document attached.\r\n"
    "[Drives]\r\n"
    "C=C\r\n"
    "\r\n"
    "[Machine]\r\n"
    "WindowsDir=C:\\WINDOWS\r\n"
    "Program=C:\\DOWNLOAD\\INSTALL.EXE\r\n"
    "CurrentDir=C:\\DOWNLOAD\r\n"
    "\r\n"
    "[ProgramManager]\r\n"
    "Mode=answer\r\n";

}  // namespace

// Uses no clock and no random numbers, so each call returns the same bytes and results that depend
// on them can be repeated.
std::vector<uint8_t> SampleDocument() {
  std::string text =
      "HCV1\r\nTitle: Welcome to the Halcyra Viewer\r\nPages: 3\r\n\r\n"
      "This document came with the installer. The viewer opens it once it is installed;\r\n"
      "later documents with the extension .HCV open in the viewer as they are downloaded.\r\n\r\n";
  // The page count must agree with the "Pages: 3" line in the header above.
  for (int page = 1; page <= 3; page++) {
    text += "[Page " + std::to_string(page) + "]\r\n";
    for (int line = 1; line <= 40; line++)
      text += "Line " + std::to_string(line) + " of page " + std::to_string(page) +
              ": the quick brown fox jumps over the lazy dog.\r\n";
  }
  // The text goes into a byte vector before the table is added, since the table holds arbitrary
  // bytes. Its values start 11, 48, 85 and wrap at 256: the eighth is 270 & 0xFF = 14. As 37 is
  // odd, the 512 entries contain each byte value exactly twice.
  std::vector<uint8_t> bytes(text.begin(), text.end());
  // A small table of binary values, as documents carry their layout.
  for (int i = 0; i < 512; i++) bytes.push_back(static_cast<uint8_t>((i * 37 + 11) & 0xFF));
  return bytes;
}

// Works in an order that keeps failures clean: the image is read before anything is created, then
// `dir` is checked to be new, then folders and files are made. From that point on, a failure
// removes the whole folder.
bool CreateDefaultMachine(const fs::path& dir, const fs::path& image, std::string* error) {
  std::string imageBytes, why;
  // `why` doubles as the failure flag: it stays empty when the read succeeds. An empty image gives
  // no read error, so the next test looks for it separately and supplies its own reason.
  if (int err = hctool::ReadFile(image.string(), SIZE_MAX, &imageBytes)) why = hctool::SystemReason(err);
  if (!why.empty() || imageBytes.empty())
    return *error = "the installer image " + image.string() +
                    " cannot be read: " + (why.empty() ? "it is empty" : why) + " (is the project built?)",
           false;
  std::error_code ec;
  // This check is also what makes the clean-up at the end acceptable: remove_all may delete `dir`
  // only because it was not there before this call.
  if (fs::exists(dir, ec)) return *error = dir.string() + " exists already", false;
  // create_directories returns false without an error when the folder is there already. In a new
  // machine that is unexpected, so it counts as a failure and is reported as EEXIST.
  auto folder = [&](const fs::path& p) {
    if (fs::create_directories(p, ec) && !ec) return true;
    why = hctool::IoError("create the folder", p.string(), ec ? ec.value() : EEXIST);
    return false;
  };
  // Parents are made along the way, so the first call also creates `dir`, C and WINDOWS. The &&
  // stops at the first failure, which leaves its reason in `why`.
  bool ok = folder(dir / "C" / "WINDOWS" / "SYSTEM") && folder(dir / "C" / "DOWNLOAD") && folder(dir / "C" / "DOS");
  std::vector<uint8_t> doc = SampleDocument();
  // The same layout that "hcimage attach" produces: the document's first byte follows the image's
  // last.
  std::string installer = imageBytes + std::string(doc.begin(), doc.end());
  // Each step runs only if all before it succeeded, so `why` still holds the first failure's
  // reason when the message is put together.
  ok = ok && WriteFile(dir / "machine.ini", kMachineIni, &why);
  ok = ok && WriteFile(dir / "C" / "WINDOWS" / "WIN.INI", kWinIni, &why);
  ok = ok && WriteFile(dir / "C" / "WINDOWS" / "SYSTEM.INI",
                       "[boot]\r\nshell=progman.exe\r\n\r\n[386Enh]\r\n\r\n[drivers]\r\n", &why);
  ok = ok && WriteFile(dir / "C" / "WINDOWS" / "PROGMAN.INI", kProgmanIni, &why);
  ok = ok && WriteFile(dir / "C" / "WINDOWS" / "MAIN.GRP", kMainGroup, &why);
  ok = ok && WriteFile(dir / "C" / "WINDOWS" / "ACCESSOR.GRP", kAccessoriesGroup, &why);
  ok = ok && WriteFile(dir / "C" / "AUTOEXEC.BAT",
                       "@ECHO OFF\r\nPATH C:\\WINDOWS;C:\\DOS\r\nSET TEMP=C:\\WINDOWS\\TEMP\r\n", &why);
  ok = ok && WriteFile(dir / "C" / "CONFIG.SYS", "FILES=30\r\nBUFFERS=20\r\n", &why);
  // `installer` is a std::string, so the string_view made from it spans its full length, zero
  // bytes included. A plain character pointer would end at the first zero, which is enough for the
  // text files above but not for a program.
  ok = ok && WriteFile(dir / "C" / "DOWNLOAD" / "INSTALL.EXE", installer, &why);
  if (!ok) {
    // The result in `ec` is ignored on purpose: the caller should hear why the creation failed,
    // not how the clean-up went.
    fs::remove_all(dir, ec);
    return *error = "cannot create the machine " + dir.string() + ": " + why, false;
  }
  return true;
}

}  // namespace hcinstall
