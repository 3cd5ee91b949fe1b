// A file as one examination reads it: opened once, its status taken from the
// descriptor, its start read with one call. The archive detection and the
// identification that follows both work on these bytes, and whatever reads
// beyond them reads through the same open file. One examination, one
// thread: an object is never used by two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/byte_source.h"
#include "host/file.h"

namespace host {

class FileHead {
 public:
  // The most that one examination reads of a file's start: what archive
  // detection looks at (self-extractors keep their archive behind the stub).
  static constexpr std::size_t Capacity = 25600;

  // The buffer is obtained at the first Open and serves every file the
  // object opens, so that a run over many files allocates nothing per file
  // and an object that never opens one costs nothing.
  FileHead() = default;
  FileHead(const FileHead&) = delete;
  FileHead& operator=(const FileHead&) = delete;

  // Opens the regular file at path and reads up to Capacity bytes of its
  // start, as InputFile::OpenAndRead does (so under the same rules for links
  // and with one call for the open and one for the read of a small file).
  // The bytes after them are zeros up to Capacity and one byte beyond. A
  // file longer than the head that the head and the tail room hold together
  // is read whole, its tail behind its head, with one call more. False,
  // with no bytes, when it cannot be opened or read.
  bool Open(const std::string& path, Links links = Links::Follow);
  // The same for what source names: its file, or its bytes in memory, which
  // are read as a file of their size would be, under the source's name
  // (Path). Only the bytes of source are read: nothing is opened by name.
  bool Open(const ByteSource& source);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  // The file's path, or the name that bytes in memory go by.
  const std::string& Path() const { return path_; }
  // The file itself, for the reads beyond the head.
  const InputFile& File() const { return file_; }
  // Capacity + 1 bytes: the file's start, zeros after it. Of a file longer
  // than the head, once its tail has been read behind the head (TailSize),
  // the last of them is the file's own next byte.
  std::span<const std::uint8_t, Capacity + 1> Buffer() const {
    return std::span<const std::uint8_t, Capacity + 1>(bytes_ ? bytes_.get() : NoBytes,
                                                       Capacity + 1);
  }
  std::size_t Count() const { return count_; }
  // The head holds the whole file.
  bool Whole() const { return IsOpen() && static_cast<std::int64_t>(count_) == file_.Size(); }

  // Opens reader on the same file, from the start, reading through this
  // object (ReadAt): no second open.
  bool Share(InputFile& reader) const { return reader.OpenOn(*this); }

  // Reads up to count bytes at offset: fewer at the end, 0 past it, -1 when
  // the file is not open or cannot be read. What lies in the head comes
  // from memory. The first read beyond the head reads the file's tail (the
  // last TailSize bytes, or all after the head when that is less) with one
  // call and keeps it for the later reads: the archive kinds that look at
  // the end of a file (the ZIP end record, the DWC trailer) all read there.
  // Other bytes are read from the file at each call.
  long ReadAt(std::int64_t offset, void* buffer, std::size_t count) const;

  // The count bytes at offset where this object holds them all in memory
  // (in the head, or in the tail, which is read for it when it has not
  // been); empty otherwise, also for bytes beyond the file's end. A search
  // of a file's last 64 KiB then needs no copy of them. Valid until the next
  // Open or Close.
  std::span<const std::uint8_t> View(std::int64_t offset, std::size_t count) const;
  // The same where the bytes are in memory already, with no read for them.
  std::span<const std::uint8_t> Held(std::int64_t offset, std::size_t count) const {
    return View(offset, count, false);
  }

  // Enough for a ZIP end record behind the longest comment. A file that is
  // no longer than the head and TailSize together is read whole by Open,
  // its tail behind its head over the zero that closes it, so that any run
  // of the file's last TailSize bytes can be viewed in one piece.
  static constexpr std::size_t TailSize = 22 + 0xFFFF;

 private:
  // Obtains the head's room at the first Open.
  void MakeRoom();
  // Settles the head once got bytes of the start have been read into it.
  bool TakeHead(long got);
  void ReadTail() const;
  std::span<const std::uint8_t> View(std::int64_t offset, std::size_t count, bool readTail) const;

  // What Buffer shows before the first Open.
  static const std::uint8_t NoBytes[Capacity + 1];

  InputFile file_;
  std::string path_;
  // The head and its closing zero (Capacity + 1 bytes), then room for a
  // tail: TailSize bytes, which only the pages a tail fills ever occupy.
  static constexpr std::size_t RoomSize = Capacity + 1 + TailSize;
  // Mostly pages straight from the system, which come as zeros: the first
  // file then needs none written, and a process that examines one small
  // file touches only the pages that it reads.
  struct RoomRelease {
    bool mapped;  // by mmap, else by new
    void operator()(std::uint8_t* room) const;
  };
  std::unique_ptr<std::uint8_t[], RoomRelease> bytes_;
  std::size_t count_ = 0;
  // The tail, read at the first read that needs it: behind the head, or
  // in its own room.
  mutable const std::uint8_t* tail_ = nullptr;
  mutable std::int64_t tailStart_ = 0;
  mutable std::size_t tailLength_ = 0;
  mutable bool tailRead_ = false;
  // How far bytes of some file reach into the head and its closing zero:
  // only so much needs zeros again.
  mutable std::size_t dirty_ = 0;
};

}  // namespace host
