#pragma once
// What the maker's server last told this program: its public address, the status of the last
// version check and whether it announced updates. Written by one query at a time (the start-up
// check's thread or the window's thread); read by the window, the tray and the web pages.
//
// Threads: any. The texts and the notice's dismissal are kept under a leaf lock; the flags are
// atomic.

#include <atomic>
#include <mutex>
#include <optional>

#include "base/text.h"

namespace qf {

class ServerStatus {
  public:
    Text PublicAddress() const {
        std::lock_guard lock(lock_);
        return publicAddress_;
    }
    void SetPublicAddress(Text address) {
        std::lock_guard lock(lock_);
        publicAddress_ = std::move(address);
    }
    struct Message {
        Text title;
        Text text;
    };
    // ServerStatusTitle and ServerStatusText.
    Message LastMessage() const {
        std::lock_guard lock(lock_);
        return message_;
    }
    void SetLastMessage(Message message) {
        std::lock_guard lock(lock_);
        message_ = std::move(message);
    }

    std::atomic<bool> UpdatesAvailable{false};

    // A check that found updates: sets UpdatesAvailable and the notice the web main page shows
    // (its heading and the server's text as displayed) until it is dismissed there.
    void AnnounceUpdates(Message notice) {
        std::lock_guard lock(lock_);
        updatesNotice_ = std::move(notice);
        noticeDismissed_ = false;
        UpdatesAvailable = true;
    }
    // The notice while updates are available and it was not dismissed; nothing otherwise.
    std::optional<Message> UpdatesNotice() const {
        std::lock_guard lock(lock_);
        if (!UpdatesAvailable || noticeDismissed_) return std::nullopt;
        return updatesNotice_;
    }
    void DismissUpdatesNotice() {
        std::lock_guard lock(lock_);
        noticeDismissed_ = true;
    }
    // Set while the start-up check's thread runs.
    std::atomic<bool> VersionCheckRunning{false};

  private:
    mutable std::mutex lock_;
    Text publicAddress_;
    Message message_;
    Message updatesNotice_;
    bool noticeDismissed_ = false;
};

}  // namespace qf
