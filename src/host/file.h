// Reading files on the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace host {

enum class Links { Follow, DoNotFollow };

class ByteSource;
class FileHead;

// While one of these lives, every file is opened as with Links::DoNotFollow,
// also by code that asks for Links::Follow: the describer sets one up around
// the work on unpacked files, so that no reader or recogniser can be led
// through a link out of the directory that holds them.
class RefuseLinks {
 public:
  RefuseLinks();
  ~RefuseLinks();
  RefuseLinks(const RefuseLinks&) = delete;
  RefuseLinks& operator=(const RefuseLinks&) = delete;
};

// While one lives on a thread, the descriptors that the thread's files
// close are held and closed MaxHeld at a time, with one close_range call
// for each run of consecutive numbers among them (the system hands out the
// lowest free number, so mostly one): a collection closes every file it
// examines, and there the call costs about as much as the closing. They
// are closed all the same, at the latest when the object ends or an open
// finds the table full. One per thread at a time.
class BatchedCloses {
 public:
  BatchedCloses();
  ~BatchedCloses();
  BatchedCloses(const BatchedCloses&) = delete;
  BatchedCloses& operator=(const BatchedCloses&) = delete;

  // The thread's, or null.
  static BatchedCloses* Active();
  // Takes fd, which nothing else will close, to be closed with the others.
  void Close(int fd);
  // Closes the descriptors held.
  void Flush();

 private:
  static constexpr std::size_t MaxHeld = 32;
  std::array<int, MaxHeld> held_{};
  std::size_t count_ = 0;
  BatchedCloses* previous_ = nullptr;
};

// A regular file opened for reading. Opening never blocks: directories,
// FIFOs, sockets and devices are refused as files that cannot be opened
// (by OpenAndRead, a device only where its first read does not tell it from
// a file's end; see there).
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { Close(); }

  bool Open(const std::string& path, Links links = Links::Follow);
  // Opens what source names: its file, as Open does, or its bytes in
  // memory, read as a regular file of their size.
  bool Open(const ByteSource& source);
  // Opens the file as Open does and reads up to count bytes of its start
  // into buffer. A read of fewer bytes than asked, but some, is the end of
  // a regular file, so only a file that fills the buffer or gives nothing
  // has its status asked: a collection of small files costs a call less
  // for each. A device that answers such a read with a few bytes (the
  // kernel's log) is therefore taken for a file of them; every other
  // device, and every FIFO, socket and directory, is refused as by Open.
  // got: what the read gave (-1: an error), 0 when there was no read;
  // buffer may hold bytes also when the file is refused.
  bool OpenAndRead(const std::string& path, Links links, void* buffer, std::size_t count,
                   long& got);
  // Reads the file that head has open, from the start, through head (which
  // serves what it holds already and reads the rest through its own
  // descriptor): no second open. head must outlive this object's reads.
  bool OpenOn(const FileHead& head);
  bool IsOpen() const { return fd_ >= 0 || bytes_ != nullptr || head_ != nullptr; }
  // Closing a file that is not open costs no call: detection closes every
  // reader kind's files for every file examined.
  void Close() {
    if (IsOpen()) CloseOpen();
  }

  // Reads up to count bytes at the current position; fewer at the end of the
  // file; -1 on an error.
  long Read(void* buffer, std::size_t count);
  // Reads up to count bytes at offset. Returns the number read, -1 on error.
  long ReadAt(std::int64_t offset, void* buffer, std::size_t count);
  // The same straight from the file, past the block of small reads and
  // without moving the position: one call for a file on disk.
  long ReadDirect(std::int64_t offset, void* buffer, std::size_t count) const;
  // The count bytes at offset where they lie in memory already (bytes in
  // memory, or an examination's head or tail); empty otherwise.
  std::span<const std::uint8_t> View(std::int64_t offset, std::size_t count) const;
  bool Seek(std::int64_t offset);
  std::int64_t Tell() const;
  std::int64_t Size() const { return size_; }
  // The descriptor of a file opened from disk, for handing the same file to
  // another program; -1 for one in memory or read through a head.
  int Descriptor() const { return fd_; }

 private:
  void CloseOpen();
  static int OpenDescriptor(const std::string& path, Links links);
  bool TakeRegular(int fd);
  static constexpr std::size_t BlockSize = 8192;
  static constexpr std::size_t MinReadAhead = 256;
  static constexpr std::size_t NearGap = 512;

  long ReadSpan(std::int64_t offset, unsigned char* out, std::size_t count) const;
  bool BlockHolds(std::size_t count) const;

  int fd_ = -1;
  // Set instead of fd_ for bytes in memory (host/byte_source.h): what keeps
  // them, when anything of the source's does, and the bytes.
  std::shared_ptr<const void> memory_;
  const unsigned char* bytes_ = nullptr;
  // Set instead of fd_ when the file is read through an examination's head.
  const FileHead* head_ = nullptr;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
  // The block of file bytes that small reads are served from; blockStart_ is
  // -1 while it holds none. blockAtEnd_: the block reaches the file's end.
  // It is obtained at the first small read, so that a file object costs
  // little memory where no small read is made, and is kept from one open to
  // the next.
  std::int64_t blockStart_ = -1;
  std::size_t blockLength_ = 0;
  bool blockAtEnd_ = false;
  std::size_t readAhead_ = 0;
  std::unique_ptr<unsigned char[]> block_;
};

// Reads a DOS text file line by line: a line ends at LF (a CR before it is
// dropped), Ctrl-Z ends the file. Only the first keep characters of a line
// are returned; the rest of the line is skipped without being stored.
class TextReader {
 public:
  bool Open(const std::string& path, Links links = Links::Follow) {
    return file_.Open(path, links);
  }
  // A file, or a text in memory.
  bool Open(const ByteSource& source) { return file_.Open(source); }
  // False at the end of the file.
  bool ReadLine(std::string& line, std::size_t keep);
  // Reads no more than bytes of the file from here on: the rest is taken
  // for the end of the file.
  void LimitBytes(std::uint64_t bytes) { budget_ = bytes; }
  bool Failed() const { return failed_; }

 private:
  // Makes at least one byte ready at next_; false at the end or a Ctrl-Z.
  bool Fill();
  InputFile file_;
  unsigned char buffer_[16384];
  long filled_ = 0;
  long next_ = 0;
  std::uint64_t budget_ = UINT64_MAX;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace host
