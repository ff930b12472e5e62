#include "logging/capture_writer.h"

#include <vector>

#include "platform/thread.h"

namespace qf {

class QueuedCaptureFile : public CaptureFile,
                          public std::enable_shared_from_this<QueuedCaptureFile> {
  public:
    QueuedCaptureFile(CaptureWriter& writer, OpenCaptureSink open, std::function<void()> failed)
        : writer_(writer), open_(std::move(open)), failed_(std::move(failed)) {}

    bool Write(const char* data, size_t size) override {
        bool schedule;
        bool room;
        {
            std::lock_guard lock(lock_);
            chunks_.emplace_back(data, size);
            queuedBytes_ += size;
            schedule = !scheduled_;
            scheduled_ = true;
            room = queuedBytes_ < writer_.boundBytes_;
        }
        if (schedule) writer_.Schedule(shared_from_this());
        return room;
    }

    bool HasRoom() const override {
        std::lock_guard lock(lock_);
        return queuedBytes_ < writer_.boundBytes_;
    }

    bool WhenRoom(std::function<void()> room) override {
        std::lock_guard lock(lock_);
        if (queuedBytes_ < writer_.boundBytes_) return false;
        waiting_.push_back(std::move(room));
        return true;
    }

    // Writer thread, the only one holding this file now. True when more chunks came meanwhile.
    bool WriteQueued() {
        if (open_) {
            sink_ = open_();
            open_ = nullptr;
            if (!sink_) failed_();
            failed_ = nullptr;
        }
        std::deque<std::string> chunks;
        {
            std::lock_guard lock(lock_);
            chunks.swap(chunks_);
        }
        size_t written = 0;
        for (const std::string& chunk : chunks) {
            if (sink_) sink_->Write(chunk);
            written += chunk.size();
        }
        std::vector<std::function<void()>> resumed;
        bool more;
        {
            std::lock_guard lock(lock_);
            queuedBytes_ -= written;
            if (queuedBytes_ < writer_.boundBytes_) resumed.swap(waiting_);
            more = !chunks_.empty();
            scheduled_ = more;
        }
        for (const auto& room : resumed) room();
        return more;
    }

    // The opening counts as a chunk, so that a file is opened soon after it was asked for.
    void ScheduleOpening() {
        {
            std::lock_guard lock(lock_);
            scheduled_ = true;
        }
        writer_.Schedule(shared_from_this());
    }

  private:
    CaptureWriter& writer_;
    // The writer thread's alone (one at a time, ordered by the writer's lock):
    OpenCaptureSink open_;  // null once used
    std::function<void()> failed_;
    std::unique_ptr<CaptureSink> sink_;

    mutable std::mutex lock_;  // guards the members below
    std::deque<std::string> chunks_;
    size_t queuedBytes_ = 0;  // in chunks_ and being written
    bool scheduled_ = false;  // listed as due or being written
    std::vector<std::function<void()>> waiting_;
};

CaptureWriter::CaptureWriter(size_t threads, size_t boundBytes)
    : threadLimit_(threads), boundBytes_(boundBytes) {}

CaptureWriter::~CaptureWriter() {
    std::unique_lock lock(lock_);
    ending_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return running_ == 0; });
}

CaptureFilePtr CaptureWriter::NewFile(OpenCaptureSink open, std::function<void()> failed) {
    auto file = std::make_shared<QueuedCaptureFile>(*this, std::move(open), std::move(failed));
    file->ScheduleOpening();
    return file;
}

void CaptureWriter::Schedule(std::shared_ptr<QueuedCaptureFile> file) {
    std::lock_guard lock(lock_);
    due_.push_back(std::move(file));
    StartThreads();
    changed_.notify_one();
}

// Started with the first file and kept until the end: capture runs for hours or not at all.
void CaptureWriter::StartThreads() {
    while (running_ < threadLimit_ && running_ < due_.size() + busy_) {
        if (!StartThread("CaptureWriter", [this] { Run(); })) break;
        ++running_;
    }
}

void CaptureWriter::Run() {
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [&] { return !due_.empty() || ending_; });
        if (due_.empty()) break;
        std::shared_ptr<QueuedCaptureFile> file = std::move(due_.front());
        due_.pop_front();
        ++busy_;
        lock.unlock();
        const bool more = file->WriteQueued();
        lock.lock();
        --busy_;
        if (more) due_.push_back(std::move(file));
        changed_.notify_all();
        // The last reference may go here, and the file close: outside the lock.
        lock.unlock();
        file.reset();
        lock.lock();
    }
    --running_;
    changed_.notify_all();
}

void CaptureWriter::WaitUntilWritten() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return due_.empty() && busy_ == 0; });
}

}  // namespace qf
