// The runtime's shared-mode stream open. The stream is a real glibc FILE*
// (fopencookie), buffered by stdio, whose reads and writes go to the file on
// the simulated drive; a write that the drive cannot hold comes back short, so
// the stream's error flag, fwrite's count and fclose's result behave as with a
// full disk.
//
// Text mode ("t", or neither "t" nor "b") translates as the runtime does: LF is
// written as CR LF; on reading, CR LF becomes LF and Ctrl-Z ends the file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "../machine/internal.h"
#include "drivefile.h"
#include "win16/dos.h"

using win16::detail::DriveFile;
using win16::detail::OpenHow;

namespace {

struct Cookie {
  std::unique_ptr<DriveFile> file;
  bool text = false;
  bool eofSeen = false;  // text mode: Ctrl-Z read
  FILE* stream = nullptr;
};

std::vector<Cookie*>& Streams() {
  static auto& v = *new std::vector<Cookie*>;
  return v;
}

ssize_t CookieRead(void* c, char* buf, size_t size) {
  Cookie* k = static_cast<Cookie*>(c);
  if (!k->file->IsOpen()) {
    errno = EIO;
    return -1;
  }
  if (!k->text) {
    int64_t n = k->file->Read(buf, size);
    if (n < 0) errno = EIO;
    return static_cast<ssize_t>(n);
  }
  if (k->eofSeen || size == 0) return 0;
  std::vector<char> raw(size);
  int64_t n = k->file->Read(raw.data(), size);
  if (n < 0) {
    errno = EIO;
    return -1;
  }
  // A CR at the end of the chunk is read again with the byte after it.
  if (n > 1 && raw[static_cast<size_t>(n - 1)] == '\r') {
    k->file->Seek(-1, SEEK_CUR);
    n--;
  }
  size_t out = 0;
  for (int64_t i = 0; i < n; i++) {
    char ch = raw[static_cast<size_t>(i)];
    if (ch == 0x1A) {
      k->eofSeen = true;
      k->file->Seek(i - n, SEEK_CUR);
      break;
    }
    if (ch == '\r') {
      if (i + 1 < n) {
        if (raw[static_cast<size_t>(i + 1)] == '\n') continue;
      } else {
        char next;
        int64_t m = k->file->Read(&next, 1);
        if (m == 1 && next == '\n') {
          buf[out++] = '\n';
          break;
        }
        if (m == 1) k->file->Seek(-1, SEEK_CUR);
      }
    }
    buf[out++] = ch;
  }
  return static_cast<ssize_t>(out);
}

ssize_t CookieWrite(void* c, const char* buf, size_t size) {
  Cookie* k = static_cast<Cookie*>(c);
  if (!k->file->IsOpen()) {
    errno = EIO;
    return 0;
  }
  if (!k->text) {
    int64_t n = k->file->Write(buf, size);
    if (n < static_cast<int64_t>(size)) errno = ENOSPC;
    return n < 0 ? 0 : static_cast<ssize_t>(n);
  }
  // Translate in pieces; the count returned is of the caller's bytes whose
  // translation reached the drive in full.
  size_t done = 0;
  std::string piece;
  while (done < size) {
    size_t take = std::min<size_t>(size - done, 4096);
    piece.clear();
    std::vector<size_t> ends;  // translated length after each input byte
    for (size_t i = 0; i < take; i++) {
      if (buf[done + i] == '\n') piece += '\r';
      piece += buf[done + i];
      ends.push_back(piece.size());
    }
    int64_t n = k->file->Write(piece.data(), piece.size());
    if (n < static_cast<int64_t>(piece.size())) {
      size_t whole = 0;
      while (whole < take && static_cast<int64_t>(ends[whole]) <= n) whole++;
      errno = ENOSPC;
      return static_cast<ssize_t>(done + whole);
    }
    done += take;
  }
  return static_cast<ssize_t>(done);
}

int CookieSeek(void* c, off64_t* pos, int whence) {
  Cookie* k = static_cast<Cookie*>(c);
  int64_t p = k->file->Seek(*pos, whence);
  if (p < 0) {
    errno = EINVAL;
    return -1;
  }
  k->eofSeen = false;
  *pos = p;
  return 0;
}

int CookieClose(void* c) {
  Cookie* k = static_cast<Cookie*>(c);
  bool ok = !k->file->IsOpen() || k->file->Close();
  auto& v = Streams();
  for (size_t i = 0; i < v.size(); i++)
    if (v[i] == k) v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
  delete k;
  return ok ? 0 : -1;
}

}  // namespace

FILE* _fsopen(const char* filename, const char* mode, int16_t shflag) {
  if (!filename || !mode) return nullptr;
  char kind = mode[0];
  if (kind != 'r' && kind != 'w' && kind != 'a') {
    errno = EINVAL;
    return nullptr;
  }
  bool plus = false, binary = false;
  for (const char* p = mode + 1; *p; p++) {
    if (*p == '+')
      plus = true;
    else if (*p == 'b')
      binary = true;
    else if (*p == 't')
      binary = false;
    else {
      errno = EINVAL;
      return nullptr;
    }
  }
  int access = kind == 'r' ? win16::detail::kAccessRead : win16::detail::kAccessWrite;
  if (plus) access = win16::detail::kAccessRead | win16::detail::kAccessWrite;
  OpenHow how = kind == 'r' ? OpenHow::Existing : kind == 'w' ? OpenHow::CreateOrTruncate : OpenHow::OpenOrCreate;
  uint16_t error = 0;
  auto f = DriveFile::Open(filename, access, static_cast<uint16_t>(shflag & 0x70), how, &error);
  if (!f) {
    errno = error == win16::detail::kErrFileNotFound || error == win16::detail::kErrPathNotFound ? ENOENT : EACCES;
    return nullptr;
  }
  f->SetAppend(kind == 'a');
  auto* k = new Cookie{std::move(f), !binary};
  cookie_io_functions_t io{CookieRead, CookieWrite, CookieSeek, CookieClose};
  char hostMode[4] = {kind, plus ? '+' : '\0', '\0', '\0'};
  FILE* stream = fopencookie(k, hostMode, io);
  if (!stream) {
    delete k;
    return nullptr;
  }
  k->stream = stream;
  Streams().push_back(k);
  return stream;
}

namespace win16::detail {
// The machine is going away: write out what the streams still buffer, then
// close their files; the FILE objects stay valid for the program's fclose.
void DetachStreams() {
  std::vector<Cookie*> all = Streams();
  for (Cookie* k : all) {
    std::fflush(k->stream);
    k->file->Close();
  }
}
}  // namespace win16::detail
