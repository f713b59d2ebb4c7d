// What a drag from another program offers, read before the model hears of it: when a drag enters
// one of our windows, every offered type the model may read synchronously (`text/uri-list`, text,
// the system's own types) is read at once, each within its byte cap (QODropData.h); a type whose
// data has not come within the deadline (1 s) counts as absent. A promised file's URL is left
// unread: reading it asks the source to write its file, which only a drop may do.
//
// Main thread. The reader holds its drop until it is done or cancelled.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _GdkDrop GdkDrop;

namespace QOGtk {

// The data read of one drop: per MIME type, its bytes; and the types that were refused (over a
// cap) with the message logged for each.
struct DropOffer {
    std::vector<std::string> offeredTypes; // every type the source offers, in its order
    std::map<std::string, std::string> data;
    std::vector<std::string> refusals;
    bool refused() const { return !refusals.empty(); }
};

// Whether a type is one the reader reads at entry.
bool DropTypeIsReadAtEntry(const std::string& mimeType);

class DropReader {
public:
    // Starts reading `drop`'s types; `done` runs once on the main thread when every read ended
    // or the deadline passed (seconds on the real clock), never from inside this call.
    DropReader(GdkDrop* drop, double deadlineSeconds, std::function<void(const DropOffer&)> done);
    ~DropReader(); // cancels what is still being read; `done` does not run then
    DropReader(const DropReader&) = delete;
    DropReader& operator=(const DropReader&) = delete;

    bool finished() const;
    const DropOffer& offer() const;

    struct State; // internal
private:
    std::shared_ptr<State> fState;
};

// Reads one type of a drop into `out` within `cap` bytes; `done(ok)` on the main thread (false:
// the source failed, or more than `cap` bytes came). Used for the promised-file types at a drop.
void ReadDropType(GdkDrop* drop, const std::string& mimeType, size_t cap,
                  std::function<void(bool ok, std::string bytes)> done);

} // namespace QOGtk
