#pragma once
// The threads that write capture files, so that the threads moving a session's bytes never
// wait for a disk. Each file queues copies of its chunks up to a bound and tells its writers
// when it has room again; a few threads write the files in turn, so that one slow file holds
// up only one of them.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/capture_opener.h"

namespace qf {

// Where a capture file's bytes go: a file on disk, or in tests a substitute.
class CaptureSink {
  public:
    virtual ~CaptureSink() = default;
    virtual void Write(std::string_view bytes) = 0;
};
// Null when the file cannot be opened.
using OpenCaptureSink = std::function<std::unique_ptr<CaptureSink>()>;

class QueuedCaptureFile;

class CaptureWriter {
  public:
    static constexpr size_t kDefaultThreads = 2;
    static constexpr size_t kDefaultBoundBytes = 256 * 1024;

    explicit CaptureWriter(size_t threads = kDefaultThreads,
                           size_t boundBytes = kDefaultBoundBytes);
    // Writes everything queued, then ends its threads. Must outlive the files it made.
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // Any thread, at once: a file that a writer thread opens with `open`, calling `failed` there
    // when that gives nothing (whatever is written to it is then discarded).
    CaptureFilePtr NewFile(OpenCaptureSink open, std::function<void()> failed);
    // Until every chunk queued before the call has been written.
    void WaitUntilWritten();

  private:
    friend class QueuedCaptureFile;
    void Schedule(std::shared_ptr<QueuedCaptureFile> file);
    void Run();
    void StartThreads();  // under lock_

    const size_t threadLimit_;
    const size_t boundBytes_;
    std::mutex lock_;  // guards the members below
    std::condition_variable changed_;
    // Files with chunks to write (or to open), each listed at most once and never while a
    // thread writes it, so that its chunks land in order.
    std::deque<std::shared_ptr<QueuedCaptureFile>> due_;
    size_t busy_ = 0;  // threads writing a file now
    size_t running_ = 0;
    bool ending_ = false;
};

}  // namespace qf
