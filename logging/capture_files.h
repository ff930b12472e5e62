#pragma once
// Data capture: the bytes of each session written to files named by the user's template.

#include <memory>
#include <mutex>

#include "base/text_catalog.h"
#include "config/portable_path.h"
#include "engine/capture_opener.h"
#include "logging/capture_writer.h"

namespace qf {

struct CaptureOptions {
    Text folderPath;    // portable; empty: the base folder
    Text fileTemplate;  // "#DAT", "#LIP", ... "#SOD"
    Text dateTemplate;
};

CaptureOptions DefaultCaptureOptions(const TextCatalog& texts);

struct CaptureNameValues {
    Text localAddress;
    uint16_t localPort = 0;
    Text localSpec;
    Text remoteHost;
    uint16_t remotePort = 0;
    Text clientAddress;
    uint16_t clientPort = 0;
    Text outboundLocalAddress;
    uint16_t outboundLocalPort = 0;
    Text protocol;
    Text sourceOfData;  // "Client", "Server" or "Combined"
};

// The file name for one capture file. Inserted values cannot add folders: "/" in them
// becomes "_"; every ":" of the name becomes "#".
Text ExpandDataLogFileName(TextView fileTemplate, TextView dateText,
                           const CaptureNameValues& values);

// The sink of a capture file by its path, null when it cannot be opened; the disk by default.
using CaptureSinkFactory = std::function<std::unique_ptr<CaptureSink>(const std::string& path)>;
std::unique_ptr<CaptureSink> OpenCaptureFileOnDisk(const std::string& path);

// Names capture files in the configured folder and has its writer open and write them;
// thread-safe. Must outlive the sessions that capture.
class CaptureFileOpener : public CaptureOpener {
  public:
    CaptureFileOpener(const TextCatalog& texts, PathContext paths,
                      CaptureSinkFactory sinks = OpenCaptureFileOnDisk,
                      size_t boundBytes = CaptureWriter::kDefaultBoundBytes);
    void SetOptions(CaptureOptions options);
    CaptureFiles Open(const CaptureRequest& request) override;
    // Until every byte handed over so far has been written.
    void WaitUntilWritten() { writer_.WaitUntilWritten(); }

  private:
    CaptureFilePtr OpenOne(const CaptureRequest& request, const CaptureOptions& options,
                           TextView date, TextView sourceOfData);

    const TextCatalog& texts_;
    const PathContext paths_;
    const CaptureSinkFactory sinks_;
    CaptureWriter writer_;  // destroyed first: its threads use sinks_
    std::mutex optionsLock_;
    std::shared_ptr<const CaptureOptions> options_;
};

}  // namespace qf
