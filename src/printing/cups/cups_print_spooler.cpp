#include "printing/cups/cups_print_spooler.h"

#include "printing/cups/pdf_print_job.h"

#include <cups/cups.h>
#include <cups/pwg.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace marbete {
namespace {

struct IppFree {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppMessage = std::unique_ptr<ipp_t, IppFree>;

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

// The destinations that libcups knows, with the user's default marked as lpstat shows it.
class Destinations {
public:
    Destinations() { count_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_); }
    ~Destinations() { cupsFreeDests(count_, dests_); }
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;

    int count() const { return count_; }
    const cups_dest_t& operator[](int i) const { return dests_[i]; }
    const cups_dest_t* defaultDest() const { return cupsGetDest(nullptr, nullptr, count_, dests_); }

private:
    int count_ = 0;
    cups_dest_t* dests_ = nullptr;
};

// libcups only gives the socket's errno for this, which names no cause. The operator is not told
// the scheduler's socket or address: they know the printer, not the server behind it.
const char* const kUnreachable = "The print server is not running or cannot be reached.";

bool succeeded(ipp_status_t status) {
    return status <= IPP_STATUS_OK_CONFLICTING;
}

// The failure behind an empty destination list, if it was one: a scheduler that answers
// "not found" simply has no printers.
std::optional<SystemFailure> listFailure(const Destinations& dests) {
    const ipp_status_t status = cupsLastError();
    if (dests.count() > 0 || succeeded(status) || status == IPP_STATUS_ERROR_NOT_FOUND) {
        return std::nullopt;
    }
    SystemFailure failure{static_cast<int>(status), cupsLastErrorString()};
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
        failure.text = kUnreachable;
    }
    return failure;
}

std::string lastErrorText() {
    const char* text = cupsLastErrorString();
    if (text != nullptr && *text != '\0') {
        return text;
    }
    return ippErrorString(cupsLastError());
}

std::string printerUri(const std::string& printer) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", printer.c_str());
    return uri;
}

IppMessage askPrinterDefaults(const std::string& printer) {
    static const char* const wanted[] = {"printer-resolution-default",
                                         "printer-resolution-supported", "media-col-default",
                                         "media-default"};
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printerUri(printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(wanted)), nullptr, wanted);
    IppMessage response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (!response || !succeeded(ippGetStatusCode(response.get()))) {
        return nullptr;
    }
    return response;
}

// Dots per inch across and down, from the default resolution or else the first one offered.
std::optional<std::pair<int, int>> resolutionOf(ipp_t* attributes) {
    ipp_attribute_t* attr =
        ippFindAttribute(attributes, "printer-resolution-default", IPP_TAG_RESOLUTION);
    if (attr == nullptr) {
        attr = ippFindAttribute(attributes, "printer-resolution-supported", IPP_TAG_RESOLUTION);
    }
    if (attr == nullptr) {
        return std::nullopt;
    }
    int down = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    int across = ippGetResolution(attr, 0, &down, &units);
    if (units == IPP_RES_PER_CM) {
        across = static_cast<int>(across * 2.54 + 0.5);
        down = static_cast<int>(down * 2.54 + 0.5);
    }
    if (across <= 0 || down <= 0) {
        return std::nullopt;
    }
    return std::pair{across, down};
}

int integerMember(ipp_t* collection, const char* name) {
    ipp_attribute_t* attr = ippFindAttribute(collection, name, IPP_TAG_INTEGER);
    return attr != nullptr ? ippGetInteger(attr, 0) : 0;
}

// The default medium with its margins, from media-col-default or else the media-default name.
bool readMedia(ipp_t* attributes, DeviceSettings& settings) {
    if (ipp_attribute_t* col =
            ippFindAttribute(attributes, "media-col-default", IPP_TAG_BEGIN_COLLECTION)) {
        ipp_t* media = ippGetCollection(col, 0);
        ipp_attribute_t* sizeAttr = ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION);
        if (sizeAttr != nullptr) {
            ipp_t* size = ippGetCollection(sizeAttr, 0);
            settings.mediaWidth = integerMember(size, "x-dimension");
            settings.mediaHeight = integerMember(size, "y-dimension");
            settings.marginLeft = integerMember(media, "media-left-margin");
            settings.marginTop = integerMember(media, "media-top-margin");
            settings.marginRight = integerMember(media, "media-right-margin");
            settings.marginBottom = integerMember(media, "media-bottom-margin");
            return settings.mediaWidth > 0 && settings.mediaHeight > 0;
        }
    }
    ipp_attribute_t* name = ippFindAttribute(attributes, "media-default", IPP_TAG_ZERO);
    const char* keyword = name != nullptr ? ippGetString(name, 0, nullptr) : nullptr;
    const pwg_media_t* media = keyword != nullptr ? pwgMediaForPWG(keyword) : nullptr;
    if (media == nullptr || media->width <= 0 || media->length <= 0) {
        return false;
    }
    settings.mediaWidth = media->width;
    settings.mediaHeight = media->length;
    return true;
}

JobAnswer refused(std::string message) {
    return JobAnswer{false, 0, std::move(message), std::nullopt};
}

Connection connectTo(const char* server, int port, http_encryption_t encryption) {
    return Connection(
        httpConnect2(server, port, nullptr, AF_UNSPEC, encryption, 1, 30000, nullptr));
}

// An operation on one job, asked for by `user`.
IppMessage jobRequest(ipp_op_t operation, int job, int port, const char* user) {
    IppMessage request(ippNewRequest(operation));
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", port,
                     "/jobs/%d", job);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 user);
    return request;
}

bool releaseJob(http_t* http, int job) {
    IppMessage request = jobRequest(IPP_OP_RELEASE_JOB, job, ippPort(), cupsUser());
    IppMessage response(cupsDoRequest(http, request.release(), "/jobs/"));
    return response && succeeded(ippGetStatusCode(response.get()));
}

// On the job's own connection first; one broken by a failure is replaced by a fresh one.
void cancelJob(Connection& http, const std::string& printer, int job) {
    if (cupsCancelJob2(http.get(), printer.c_str(), job, 0) == IPP_STATUS_OK) {
        return;
    }
    Connection fresh = connectTo(cupsServer(), ippPort(), cupsEncryption());
    if (fresh) {
        cupsCancelJob2(fresh.get(), printer.c_str(), job, 0);
    }
}

// Writes `request` whole without waiting for any answer: without an Expect header the scheduler
// reads it the moment it runs, even if it is stopped now.
bool writeRequest(http_t* http, ipp_t* request, const char* resource) {
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(http, ippLength(request));
    if (httpPost(http, resource) != 0) {
        return false;
    }
    ipp_state_t state = IPP_STATE_IDLE;
    do {
        state = ippWrite(http, request);
    } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
    return state == IPP_STATE_DATA && httpFlushWrite(http) >= 0;
}

// A job and the server that holds it, as a thread with no libcups settings of its own finds them.
struct JobAddress {
    std::string server;
    int port = 0;
    http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;
    std::string user;
    std::string printer;
    int job = 0;
};

JobAddress jobAddress(const std::string& printer, int job) {
    return JobAddress{cupsServer(), ippPort(), cupsEncryption(), cupsUser(), printer, job};
}

// How long the thread that gives up waits for the cancellation to be written; connecting and
// writing on the machine's own socket take far less even on a busy machine, and a server far away
// gets it a little later.
constexpr std::chrono::milliseconds kCancelWriteWait{100};

// Cancels the job for a thread that must not wait on the server: the cancellation goes from a
// thread of its own on a fresh connection, and the caller waits only until it is written, so that
// a stopped scheduler reads it as soon as it goes on, right after a release sent before it.
void cancelWithoutWaiting(const JobAddress& address) {
    struct Written {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto written = std::make_shared<Written>();
    auto markWritten = [written] {
        std::lock_guard lock(written->mutex);
        written->done = true;
        written->changed.notify_all();
    };
    try {
        std::thread([address, markWritten] {
            Connection http = connectTo(address.server.c_str(), address.port, address.encryption);
            if (!http) {
                markWritten();
                return;
            }
            IppMessage request =
                jobRequest(IPP_OP_CANCEL_JOB, address.job, address.port, address.user.c_str());
            const bool sent = writeRequest(http.get(), request.get(), "/jobs/");
            markWritten();
            IppMessage response(sent ? cupsGetResponse(http.get(), "/jobs/") : nullptr);
            // No IPP answer: the scheduler asked who cancels, or the connection broke; the usual
            // request settles that.
            if (!response) {
                cupsCancelJob2(http.get(), address.printer.c_str(), address.job, 0);
            }
        }).detach();
    } catch (const std::system_error&) {
        return; // no thread: the request cancels the job itself once its call returns
    }
    std::unique_lock lock(written->mutex);
    written->changed.wait_for(lock, kCancelWriteWait, [&] { return written->done; });
}

} // namespace

// With its port, so that another thread pointed at it reaches the same scheduler; a local
// socket is its path.
std::string CupsPrintSpooler::serverName() {
    const std::string server = cupsServer();
    if (server.starts_with('/')) {
        return server;
    }
    return server + ":" + std::to_string(ippPort());
}

void CupsPrintSpooler::useServer(const std::string& name) {
    cupsSetServer(name.c_str());
}

DefaultPrinterAnswer CupsPrintSpooler::defaultPrinter() {
    Destinations dests;
    if (auto failure = listFailure(dests)) {
        return {std::nullopt, std::move(failure)};
    }
    const cups_dest_t* dest = dests.defaultDest();
    if (dest == nullptr) {
        return {};
    }
    return {std::string(dest->name), std::nullopt};
}

PrinterListAnswer CupsPrintSpooler::printers() {
    Destinations dests;
    PrinterListAnswer answer;
    answer.failure = listFailure(dests);
    for (int i = 0; i < dests.count(); ++i) {
        std::string name = dests[i].name;
        // Instances of one queue (lpoptions "name/instance") are one printer.
        if (std::find(answer.names.begin(), answer.names.end(), name) == answer.names.end()) {
            answer.names.push_back(std::move(name));
        }
    }
    return answer;
}

std::optional<DeviceSettings> CupsPrintSpooler::defaultDeviceSettings(const std::string& printer) {
    IppMessage attributes = askPrinterDefaults(printer);
    if (!attributes) {
        return std::nullopt;
    }
    DeviceSettings settings;
    const auto resolution = resolutionOf(attributes.get());
    if (!resolution || !readMedia(attributes.get(), settings)) {
        return std::nullopt;
    }
    settings.dotsPerInchX = resolution->first;
    settings.dotsPerInchY = resolution->second;
    return settings;
}

std::unique_ptr<PrintJob> CupsPrintSpooler::openJob(const std::string& printer,
                                                    const DeviceSettings& settings) {
    return PdfPrintJob::open(settings, [this, printer, copies = int(settings.copies)](
                                           std::string_view pdf, GiveUpSignal& givenUp) {
        return submit(printer, pdf, copies, givenUp);
    });
}

JobAnswer CupsPrintSpooler::submit(const std::string& printer, std::string_view pdf, int copies,
                                   GiveUpSignal& givenUp) {
    // A connection of this thread's own; the scheduler answers each request on it in turn.
    Connection http = connectTo(cupsServer(), ippPort(), cupsEncryption());
    if (!http) {
        return refused(kUnreachable);
    }
    reach(JobStage::Connected);

    // CUPS refuses a copy count below 1; without one the printer makes its default single copy.
    cups_option_t* options = nullptr;
    int optionCount = 0;
    if (copies >= 1) {
        optionCount = cupsAddIntegerOption("copies", copies, optionCount, &options);
    }
    optionCount = cupsAddOption("job-hold-until", "indefinite", optionCount, &options);
    const int job = cupsCreateJob(http.get(), printer.c_str(), "", optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (job == 0) {
        return refused(lastErrorText());
    }
    reach(JobStage::Created);

    auto abandon = [&](std::string message) {
        cancelJob(http, printer, job);
        givenUp.clearOnGiveUp();
        return refused(std::move(message));
    };
    if (givenUp) {
        return abandon({});
    }
    if (cupsStartDocument(http.get(), printer.c_str(), job, "", CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE) {
        return abandon(lastErrorText());
    }
    constexpr std::size_t kChunk = 16 * 1024;
    for (std::size_t at = 0; at < pdf.size() && !givenUp; at += kChunk) {
        const std::size_t length = std::min(kChunk, pdf.size() - at);
        if (cupsWriteRequestData(http.get(), pdf.data() + at, length) != HTTP_STATUS_CONTINUE) {
            break; // the scheduler's answer below says why
        }
    }
    // A document cut short is discarded by the scheduler.
    if (!succeeded(cupsFinishDocument(http.get(), printer.c_str())) || givenUp) {
        return abandon(lastErrorText());
    }
    reach(JobStage::DocumentSent);
    if (givenUp) {
        return abandon({});
    }
    // Released, the job may print as soon as the scheduler runs. A scheduler that stops once the
    // release is sent goes on with it before the release's call returns here, so a job given up
    // on from now is cancelled at once by the thread that gives up. It stays so until the caller
    // has the answer: giving up after this returns still cancels it.
    givenUp.onGiveUp([address = jobAddress(printer, job)] { cancelWithoutWaiting(address); });
    if (!releaseJob(http.get(), job)) {
        return abandon(lastErrorText());
    }
    // Given up on while the release was under way: the operator was told the job failed, so it
    // must not print. The cancellation sent as it gave up has most likely stopped it already;
    // this one covers a cancellation that could not be sent.
    if (givenUp) {
        return abandon({});
    }
    return JobAnswer{true, job, {}, std::nullopt};
}

void CupsPrintSpooler::reach(JobStage stage) {
    if (stageReached) {
        stageReached(stage);
    }
}

} // namespace marbete
