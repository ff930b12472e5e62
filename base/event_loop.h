#pragma once
// A message loop for one thread: tasks posted or sent from any thread, and periodic timers.
// The main-window controller runs on it. Two loops implement it: HeadlessEventLoop, our own,
// and the desktop toolkit's loop (ui/qt), so the same controller and timers run either way.

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qf {

class EventLoop {
  public:
    using Task = std::function<void()>;
    virtual ~EventLoop() = default;

    // Any thread: runs `task` on the loop thread later. Dropped once the loop has quit.
    void Post(Task task);
    // Any thread: runs `task` on the loop thread and waits for it; runs it at once when called
    // on the loop thread (waiting there would never end). False when the loop has quit.
    bool Send(const Task& task);

    // Loop thread only. Timer `id` runs `tick` every `periodMs`; setting it again replaces it.
    virtual void SetTimer(int id, int periodMs, Task tick) = 0;
    virtual void KillTimer(int id) = 0;

    // Runs until Quit(); the calling thread becomes the loop thread.
    virtual void Run() = 0;
    // Any thread. Tasks not yet run are dropped, which makes their senders' Send fail.
    void Quit();
    bool OnLoopThread() const { return std::this_thread::get_id() == loopThread_.load(); }

  protected:
    // Called after a post into an empty queue, and by Quit: the loop should run
    // RunPostedTasks (or see that it quit) soon.
    virtual void Wake() = 0;
    // Loop thread: runs every task posted so far.
    void RunPostedTasks();
    void EnterLoopThread() { loopThread_ = std::this_thread::get_id(); }
    void LeaveLoopThread();

    // Guards tasks_ and quit_.
    std::mutex mutex_;
    std::deque<Task> tasks_;
    bool quit_ = false;

  private:
    std::atomic<std::thread::id> loopThread_;
};

}  // namespace qf
