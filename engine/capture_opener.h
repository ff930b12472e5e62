#pragma once
// What the engine asks of data capture: files that receive the bytes of a session, handed over
// before the bytes are forwarded. Implemented by the logging layer, which writes them on
// threads of its own, so that no engine thread waits for a disk.

#include <functional>
#include <memory>

#include "engine/pfo.h"

namespace qf {

// One capture file: a bounded queue in front of the disk. In combined mode both directions
// share it and each chunk stays whole. Write failures are ignored; the file closes with its
// last reference, after its queue has been written.
class CaptureFile {
  public:
    virtual ~CaptureFile() = default;
    // Takes a copy of the bytes at once, whole: nothing is dropped. False when the queue has
    // reached its bound: the caller should not produce more until there is room again.
    virtual bool Write(const char* data, size_t size) = 0;
    virtual bool HasRoom() const = 0;
    // Calls `room` once (on another thread) when the queue is below its bound again. Answers
    // false, and keeps nothing, when it is below already.
    virtual bool WhenRoom(std::function<void()> room) = 0;
};
using CaptureFilePtr = std::shared_ptr<CaptureFile>;

struct CaptureFiles {
    CaptureFilePtr client;  // bytes that came from the client
    CaptureFilePtr server;  // bytes that came from the server
};

struct CaptureRequest {
    const PFO& pfo;
    const SocketAddress& client;
    const SocketAddress& outboundLocal;
    const Text& remoteHost;
    uint16_t remotePort;
    // A further UDP destination shares the session's client file (and, combined, its one file).
    CaptureFilePtr existingClientFile;
};

class CaptureOpener {
  public:
    virtual ~CaptureOpener() = default;
    // Returns at once: the files are opened on the opener's own threads, which report the
    // files they cannot open and discard what is written to them.
    virtual CaptureFiles Open(const CaptureRequest& request) = 0;
};

// The session's capture files when data capture is on; none otherwise.
CaptureFiles OpenSessionCapture(const CaptureRequest& request);

// For a thread that serves one direction of one session: waits while `file` has no room.
void WaitForCaptureRoom(CaptureFile& file);

}  // namespace qf
