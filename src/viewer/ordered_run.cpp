#include "viewer/ordered_run.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "examine/json_text.h"
#include "host/checked_build.h"
#include "host/file_ops.h"

namespace sb {

namespace {

// ThreadSanitizer knows one table of descriptors per process: the same
// number opened by two threads with tables of their own looks to it like a
// race.
constexpr bool ThreadSanitizer = host::ThreadSanitizer;

// The one-line display of how far a run is, on the error side.
class Progress {
 public:
  // eager: asked for, so shown from the first record on.
  Progress(bool on, bool eager, std::optional<std::uint64_t> total)
      : on_(on), eager_(eager), total_(total) {}

  void Update(RecordSink& sink, std::uint64_t done, bool force = false) {
    if (!on_) return;
    auto now = std::chrono::steady_clock::now();
    // Unasked, a short run shows nothing: the display is for the long ones.
    if (!shown_ && !eager_ && !force && now - start_ < std::chrono::milliseconds(500)) return;
    if (shown_ && !force && now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    char text[160];
    int length;
    if (total_ && rate > 0) {
      auto left = static_cast<unsigned long>(static_cast<double>(*total_ - done) / rate);
      length = std::snprintf(text, sizeof text,
                             "\r\x1b[Knc_sb: %llu of %llu files, %.0f files/s, %lu:%02lu left",
                             static_cast<unsigned long long>(done),
                             static_cast<unsigned long long>(*total_), rate, left / 60, left % 60);
    } else {
      length = std::snprintf(text, sizeof text, "\r\x1b[Knc_sb: %llu files, %.0f files/s",
                             static_cast<unsigned long long>(done), rate);
    }
    sink.Err(std::string_view(text, static_cast<std::size_t>(length)));
    shown_ = true;
  }

  // The last count, then the line cleared.
  void Finish(RecordSink& sink, std::uint64_t done) {
    if (on_ && (shown_ || eager_)) Update(sink, done, true);
    Clear(sink);
  }

  void Clear(RecordSink& sink) {
    if (!shown_) return;
    sink.Err("\r\x1b[K");
    shown_ = false;
  }

 private:
  bool on_;
  bool eager_;
  std::optional<std::uint64_t> total_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_ = start_;
};

// Consecutive records examined by one thread, held until they are written:
// their standard output one after the other, and the texts for standard
// error with the place in it where each belongs.
struct Batch {
  struct ErrText {
    std::size_t at;  // after this many bytes of out
    std::string text;
  };
  std::uint64_t first = 0;  // the number of its first item
  std::uint64_t count = 0;
  // The records' standard output with the empty lines between them, but
  // none before the first: whether that one needs it is known only when
  // the batch is written.
  std::string out;
  bool hasOut = false;
  std::size_t errsBeforeOut = 0;  // of errs, those before the first record in out
  std::vector<ErrText> errs;
  bool failed = false;

  // separated: an empty line goes between records (the text's blocks, not
  // JSON Lines or brief lines).
  void Add(Record& record, bool separated) {
    if (record.hasOut) {
      if (hasOut && separated) out += '\n';
      if (!hasOut) errsBeforeOut = errs.size();
      hasOut = true;
      out += record.out;
    }
    if (!record.err.empty()) errs.push_back({out.size(), std::move(record.err)});
    failed = failed || record.failed;
    ++count;
  }
};

// The items of a run whose source walks directories (-r), made on a
// thread of its own ahead of the threads that examine them: a directory is
// read and sorted whole when the walk enters it, and done under the lock
// of the source it would keep every other thread from its next items. The
// items wait in a queue of Capacity, in their order.
class SourceAhead {
 public:
  explicit SourceAhead(ItemSource& source) : source_(source) {
    thread_ = std::thread([this] { Walk(); });
  }
  SourceAhead(const SourceAhead&) = delete;
  SourceAhead& operator=(const SourceAhead&) = delete;
  ~SourceAhead() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      stop_ = true;
    }
    room_.notify_one();
    thread_.join();
  }

  // The next item, as ItemSource::Next gives it, once the walk has made
  // it; false at the end.
  bool Next(Item& item) {
    std::unique_lock<std::mutex> lock(lock_);
    while (items_.empty() && !ended_) {
      consumerWaits_ = true;
      ready_.wait(lock);
    }
    consumerWaits_ = false;
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    // A walk that waits for room goes on once a quarter of the queue is
    // free (not at every item taken), with items enough left to cover its
    // wait for a processor.
    if (walkWaits_ && items_.size() <= Capacity / 4 * 3) {
      walkWaits_ = false;
      room_.notify_one();
    }
    return true;
  }

 private:
  static constexpr std::size_t Capacity = 2048;

  void Walk() {
    // Its opens of directories take no lock that the examining threads
    // take for theirs.
    if (!ThreadSanitizer) ::unshare(CLONE_FILES);
    for (;;) {
      Item item;
      bool more = source_.Next(item);
      std::unique_lock<std::mutex> lock(lock_);
      if (!more) {
        ended_ = true;
        if (consumerWaits_) ready_.notify_one();
        return;
      }
      while (items_.size() >= Capacity && !stop_) {
        walkWaits_ = true;
        room_.wait(lock);
      }
      if (stop_) return;
      items_.push_back(std::move(item));
      if (consumerWaits_) ready_.notify_one();
    }
  }

  ItemSource& source_;
  std::mutex lock_;
  std::condition_variable ready_;  // for an item
  std::condition_variable room_;   // for room in the queue
  std::deque<Item> items_;
  bool ended_ = false;
  bool stop_ = false;
  bool consumerWaits_ = false;  // the one thread that takes (under sourceLock_)
  bool walkWaits_ = false;      // for room
  std::thread thread_;
};

// The threads of one run. Each takes a run of the next items from the
// source, examines them into a batch and hands the batch in; whoever hands
// in a batch that makes the oldest records complete writes every complete
// batch in order, while the others go on examining (no thread waits for
// a write that another one does). So the order of the output is the order
// of the items, whichever thread finishes first, and records are written
// whole, many with one write.
class Run {
 public:
  Run(const std::vector<std::string>& operands, const CollectOptions& options, RecordSink& sink,
      const ExaminerMaker& make)
      : options_(options),
        sink_(sink),
        source_(operands, options),
        make_(make),
        progress_(sink.ShowsProgress(options.Progress), options.Progress == ProgressMode::On,
                  source_.KnownTotal()) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() {
    for (Batch* batch : pool_) delete batch;
    for (auto& [first, batch] : ready_) delete batch;
  }

  int Go() {
    unsigned jobs = options_.Jobs;
    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    if (auto total = source_.KnownTotal()) {
      jobs =
          static_cast<unsigned>(std::min<std::uint64_t>(jobs, std::max<std::uint64_t>(*total, 1)));
    }
    // Enough records ahead that the threads do not wait for one that is
    // slow or was put aside by the system for a few milliseconds (the
    // bytes held are bounded on their own, by WindowBytes).
    jobs_ = jobs;
    window_ = std::max<std::uint64_t>(256, 32 * MaxRun * std::uint64_t{jobs});
    if (jobs > 1 && options_.Recursive) ahead_.emplace(source_);
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < jobs; ++i) threads.emplace_back([this] { Work(true); });
    Work(false);
    for (std::thread& thread : threads) thread.join();
    {
      std::unique_lock<std::mutex> lock(state_);
      finishing_ = true;
      WriteReady(lock);
    }
    progress_.Finish(sink_, written_);
    if (options_.Summary) WriteSummary();
    if (failed_ || testFailed_.load(std::memory_order_relaxed)) return 1;
    return untestable_.load(std::memory_order_relaxed) ? 3 : 0;
  }

 private:
  // One thread's part: what its spill needs to know of the record at hand.
  struct Worker {
    Batch* batch = nullptr;
    std::uint64_t number = 0;  // of the item being examined
    bool streaming = false;
  };

  void Work(bool ownTable) {
    // Every open and close takes the lock of the process's table of
    // descriptors, which all threads share: with many small files the
    // threads wait for each other there more than for anything else. A
    // table of the thread's own (a copy: standard output and the name list
    // stay open in it) takes that away. The record lock on standard output
    // is then the thread's own too, which changes nothing: the threads
    // take turns at writing anyway. Where the system refuses, the shared
    // table serves as before.
    if (ownTable && !ThreadSanitizer) ::unshare(CLONE_FILES);
    // The examined files' descriptors are closed a run at a time; the
    // checker's own bookkeeping of descriptors knows no such call.
    std::optional<host::BatchedCloses> closes;
    if (!ThreadSanitizer) closes.emplace();
    std::unique_ptr<ItemExaminer> made = make_();
    ItemExaminer& examiner = *made;
    std::vector<Item> items;
    Record record;
    Worker worker;
    // Made once: a function object made for every file would cost an
    // allocation each.
    Spill spill = [this, &worker](Record& part) {
      if (!worker.streaming) {
        // The records before it go first, and this one waits for them.
        Batch* before = worker.batch;
        worker.batch = nullptr;
        HandIn(before, false);
        StartStream(worker.number, part.hasOut);
        worker.streaming = true;
      }
      sink_.Out(part.out);
      part.out.clear();
    };
    for (;;) {
      std::uint64_t first = 0;
      std::size_t count = Take(items, first, worker.batch);
      if (count == 0) break;
      for (std::size_t i = 0; i < count; ++i) {
        worker.number = first + i;
        worker.streaming = false;
        record.out.clear();
        record.err.clear();
        record.hasOut = false;
        record.failed = false;
        record.tested.reset();
        examiner.Examine(items[i], record, spill);
        if (record.tested == TestVerdict::Damaged)
          testFailed_.store(true, std::memory_order_relaxed);
        if (record.tested == TestVerdict::Untestable)
          untestable_.store(true, std::memory_order_relaxed);
        if (worker.streaming) {
          worker.batch = EndStream(worker.number, record);
          continue;
        }
        worker.batch->Add(record, Separated());
        // A batch is written only when it is whole: one that grows large
        // goes now, so that the bytes held stay few.
        if (worker.batch->out.size() >= FlushBytes && i + 1 < count)
          worker.batch = HandIn(worker.batch, true, worker.number + 1);
      }
      HandIn(worker.batch, false);
      worker.batch = nullptr;
    }
    // The thread's counts join the run's.
    std::lock_guard<std::mutex> lock(state_);
    summary_.Add(examiner.Counts());
    summary_.Tested = options_.Test.has_value();
  }

  // The next run of items, after waiting while too many records are held;
  // 0 at the end. batch is set to an empty batch for them.
  std::size_t Take(std::vector<Item>& items, std::uint64_t& first, Batch*& batch) {
    {
      std::unique_lock<std::mutex> lock(state_);
      if (!Room()) {
        ++waiting_;
        for (;;) {
          WriteReady(lock);
          if (Room() || sourceDone_) break;
          turn_.wait(lock);
        }
        --waiting_;
      }
      if (sourceDone_) return 0;
      batch = FreshBatch();
    }
    std::size_t count = 0;
    {
      std::lock_guard<std::mutex> lock(sourceLock_);
      // A run of items at a time, so that the threads meet at the lock
      // once for many small files; one at a time at first, so that a few
      // files still spread over every thread.
      std::uint64_t issued = issued_.load(std::memory_order_relaxed);
      std::uint64_t take = std::clamp<std::uint64_t>(issued / (4 * jobs_), 1, MaxRun);
      if (items.size() < take) items.resize(take);
      while (!sourceExhausted_ && count < take) {
        if (ahead_ ? ahead_->Next(items[count]) : source_.Next(items[count])) {
          ++count;
        } else {
          sourceExhausted_ = true;
        }
      }
      first = issued;
      issued_.store(issued + count, std::memory_order_relaxed);
    }
    if (count == 0) {
      std::unique_lock<std::mutex> lock(state_);
      sourceDone_ = true;
      Recycle(batch);
      batch = nullptr;
      if (waiting_ > 0) turn_.notify_all();
      return 0;
    }
    batch->first = first;
    return count;
  }

  // The records are blocks of text with an empty line between them.
  bool Separated() const { return !options_.Json && !options_.Brief; }

  // After every thread has ended: the counts, after the last record.
  void WriteSummary() {
    if (options_.Json) {
      sink_.Lock();
      sink_.Out(SummaryJson(summary_, JsonVersion));
      sink_.Unlock();
    } else {
      sink_.Err(SummaryTable(summary_));
    }
  }

  // Under state_: there is room for more records.
  bool Room() const {
    return issued_.load(std::memory_order_relaxed) - written_ < window_ && held_ < WindowBytes;
  }

  // Under state_: an empty batch.
  Batch* FreshBatch() {
    if (pool_.empty()) return new Batch;
    Batch* batch = pool_.back();
    pool_.pop_back();
    pooled_ -= batch->out.capacity();
    return batch;
  }

  // Under state_: a written batch for reuse. The batches that ever exist
  // are bounded by the window; kept, they serve again without growing
  // their memory anew.
  void Recycle(Batch* batch) {
    // One that grew with long records gives its memory back, and so do
    // all when the kept ones hold much.
    if (batch->out.capacity() > FlushBytes || pooled_ + held_ > WindowBytes) {
      delete batch;
      return;
    }
    batch->out.clear();
    pooled_ += batch->out.capacity();
    batch->errs.clear();
    batch->count = 0;
    batch->hasOut = false;
    batch->errsBeforeOut = 0;
    batch->failed = false;
    pool_.push_back(batch);
  }

  // Hands in a complete batch (null or empty: nothing) and writes what is
  // then ready; with more, returns an empty batch for the items from next
  // on.
  Batch* HandIn(Batch* batch, bool more, std::uint64_t next = 0) {
    std::unique_lock<std::mutex> lock(state_);
    if (batch != nullptr && batch->count == 0) {
      Recycle(batch);
    } else if (batch != nullptr) {
      held_ += batch->out.capacity();
      ready_.emplace(batch->first, batch);
    }
    WriteReady(lock);
    if (!more) return nullptr;
    Batch* fresh = FreshBatch();
    fresh->first = next;
    return fresh;
  }

  // Under state_, which it releases while it writes: writes the batches
  // that are complete from the oldest unwritten record on, unless another
  // thread is writing (which then writes them after its own) or they are
  // still few and nobody waits for them.
  void WriteReady(std::unique_lock<std::mutex>& lock) {
    while (!writing_) {
      std::uint64_t next = written_;
      std::size_t bytes = 0;
      auto end = ready_.begin();
      for (; end != ready_.end() && end->first == next; ++end) {
        next += end->second->count;
        bytes += end->second->out.size();
      }
      if (end == ready_.begin()) return;
      if (bytes < FlushBytes && waiting_ == 0 && !finishing_) return;
      writingBatches_.clear();
      for (auto at = ready_.begin(); at != end; ++at) writingBatches_.push_back(at->second);
      ready_.erase(ready_.begin(), end);
      writing_ = true;
      lock.unlock();
      bool failed = WriteBatches(writingBatches_);
      progress_.Update(sink_, next);
      lock.lock();
      writing_ = false;
      written_ = next;
      failed_ = failed_ || failed;
      for (Batch* batch : writingBatches_) {
        held_ -= batch->out.capacity();
        Recycle(batch);
      }
      if (waiting_ > 0) turn_.notify_all();
    }
  }

  // The writer's part: the batches in order, standard output with as few
  // writes as the error texts between allow. Each write is of whole records
  // under the lock on standard output, so that a reader of the pipe sees
  // none of them cut, also with another process writing to it. Also a write
  // that the pipe takes in one piece waits for the lock: another process
  // may be in the middle of a record that it writes as it grows. True when
  // a record was of a file missing or unreadable.
  bool WriteBatches(const std::vector<Batch*>& batches) {
    bool failed = false;
    pieces_.clear();
    for (const Batch* batch : batches) {
      failed = failed || batch->failed;
      std::size_t at = 0;
      for (std::size_t k = 0; k <= batch->errs.size(); ++k) {
        if (batch->hasOut && k == batch->errsBeforeOut) {
          if (wroteOut_ && Separated()) pieces_.emplace_back("\n");
          wroteOut_ = true;
        }
        std::size_t to = k < batch->errs.size() ? batch->errs[k].at : batch->out.size();
        if (to > at) pieces_.emplace_back(batch->out.data() + at, to - at);
        at = to;
        if (k < batch->errs.size()) {
          WritePieces();
          progress_.Clear(sink_);
          sink_.Err(batch->errs[k].text);
        }
      }
    }
    WritePieces();
    return failed;
  }

  void WritePieces() {
    if (pieces_.empty()) return;
    sink_.Lock();
    sink_.OutPieces(pieces_);
    sink_.Unlock();
    pieces_.clear();
  }

  // The record of item number has grown long: it is written as it grows,
  // once every record before it is written; until it ends, nothing else is.
  void StartStream(std::uint64_t number, bool hasOut) {
    std::unique_lock<std::mutex> lock(state_);
    ++waiting_;
    for (;;) {
      WriteReady(lock);
      if (written_ == number && !writing_) break;
      turn_.wait(lock);
    }
    --waiting_;
    writing_ = true;
    bool separate = hasOut && wroteOut_ && Separated();
    wroteOut_ = wroteOut_ || hasOut;
    lock.unlock();
    progress_.Clear(sink_);
    sink_.Lock();
    if (separate) sink_.Out("\n");
  }

  // The end of a record written as it grew; an empty batch for the items
  // after it.
  Batch* EndStream(std::uint64_t number, Record& record) {
    sink_.Out(record.out);
    sink_.Unlock();
    if (!record.err.empty()) sink_.Err(record.err);
    progress_.Update(sink_, number + 1);
    std::unique_lock<std::mutex> lock(state_);
    writing_ = false;
    written_ = number + 1;
    failed_ = failed_ || record.failed;
    if (waiting_ > 0) turn_.notify_all();
    WriteReady(lock);
    Batch* fresh = FreshBatch();
    fresh->first = number + 1;
    return fresh;
  }

  // Records are gathered up to this before they are written: few writes
  // for many small records.
  static constexpr std::size_t FlushBytes = 64 * 1024;
  // The most memory of batches held complete but not yet written, and
  // kept for reuse, before the threads wait with taking more: some ten
  // milliseconds of all threads' records, so that one thread put aside by
  // a busy system holds up the others seldom.
  static constexpr std::size_t WindowBytes = 2 * 1024 * 1024;
  // The most items a thread takes at once.
  static constexpr std::uint64_t MaxRun = 32;

  const CollectOptions& options_;
  RecordSink& sink_;
  ItemSource source_;  // under sourceLock_, or walked by ahead_
  const ExaminerMaker& make_;
  Progress progress_;  // by the writer

  std::mutex sourceLock_;
  std::optional<SourceAhead> ahead_;  // taken from under sourceLock_
  bool sourceExhausted_ = false;      // under sourceLock_
  // Items taken from the source; changed under sourceLock_, read under
  // state_ too, where a value a little old only lets a few more in.
  std::atomic<std::uint64_t> issued_{0};
  // An archive's test found a member that failed, or one it could not test.
  std::atomic<bool> testFailed_{false};
  std::atomic<bool> untestable_{false};

  std::mutex state_;
  std::condition_variable turn_;
  std::uint64_t written_ = 0;
  std::uint64_t window_ = 256;
  unsigned jobs_ = 1;
  std::size_t held_ = 0;    // the memory of the batches in ready_
  std::size_t pooled_ = 0;  // and of those in pool_
  // Threads that wait for records to be written: for room, or for their
  // turn to write a long record.
  unsigned waiting_ = 0;
  // Some thread writes: records (its batches outside the lock), or a
  // record as it grows.
  bool writing_ = false;
  bool sourceDone_ = false;
  bool finishing_ = false;
  bool wroteOut_ = false;  // by the writer
  bool failed_ = false;
  std::map<std::uint64_t, Batch*> ready_;  // by the number of the first item
  std::vector<Batch*> pool_;
  std::vector<Batch*> writingBatches_;    // by the writer
  std::vector<std::string_view> pieces_;  // by the writer
  RunSummary summary_;                    // under state_
};

}  // namespace

int RunInOrder(const std::vector<std::string>& operands, const CollectOptions& options,
               RecordSink& sink, const ExaminerMaker& make) {
  Run run(operands, options, sink, make);
  return run.Go();
}

}  // namespace sb
