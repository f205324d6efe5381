// A stand-in for libcanberra that the event sound player loads in tests, in place of the real
// library's file name. It records what the player asks of it, and its sounds play until they
// are cancelled or the test ends them, so that a test can see how often the sound system is
// opened and which plays are cancelled, without a sound server or any timing.

#include <canberra.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

struct ca_context {};

struct ca_proplist {
    std::map<std::string, std::string> values;
};

namespace {

struct Sounding {
    ca_context* context = nullptr;
    ca_finish_callback_t callback = nullptr;
    void* userdata = nullptr;
    std::string eventID;
};

struct Record {
    std::mutex mutex;
    std::map<std::string, int> counts;
    // Keyed by canberra id: a second play under an id still sounding is refused, as canberra's
    // ids name one play of a context.
    std::map<uint32_t, Sounding> sounding;
};

Record& record() {
    static Record* const shared = new Record;
    return *shared;
}

void count(const char* what) {
    std::lock_guard lock(record().mutex);
    ++record().counts[what];
}

} // namespace

extern "C" {

int ca_context_create(ca_context** context) {
    count("created");
    *context = new ca_context;
    return CA_SUCCESS;
}

int ca_context_destroy(ca_context* context) {
    count("destroyed");
    delete context;
    return CA_SUCCESS;
}

int ca_context_open(ca_context*) {
    count("opened");
    return CA_SUCCESS;
}

int ca_context_change_props_full(ca_context*, ca_proplist*) {
    return CA_SUCCESS;
}

int ca_proplist_create(ca_proplist** properties) {
    *properties = new ca_proplist;
    return CA_SUCCESS;
}

int ca_proplist_destroy(ca_proplist* properties) {
    delete properties;
    return CA_SUCCESS;
}

int ca_proplist_sets(ca_proplist* properties, const char* key, const char* value) {
    properties->values[key] = value;
    return CA_SUCCESS;
}

int ca_context_play_full(ca_context* context, uint32_t id, ca_proplist* properties, ca_finish_callback_t callback,
                         void* userdata) {
    Record& shared = record();
    std::lock_guard lock(shared.mutex);
    if (shared.sounding.count(id) != 0) {
        ++shared.counts["refused"];
        return CA_ERROR_INVALID;
    }
    ++shared.counts["played"];
    shared.sounding[id] = Sounding{context, callback, userdata, properties->values[CA_PROP_EVENT_ID]};
    return CA_SUCCESS;
}

int ca_context_cancel(ca_context*, uint32_t id) {
    Sounding ended;
    {
        Record& shared = record();
        std::lock_guard lock(shared.mutex);
        const auto found = shared.sounding.find(id);
        if (found == shared.sounding.end()) {
            return CA_SUCCESS;
        }
        ++shared.counts["cancelled"];
        ended = found->second;
        shared.sounding.erase(found);
    }
    // As canberra does: the callback of a cancelled play runs at once, in the caller's thread.
    if (ended.callback != nullptr) {
        ended.callback(ended.context, id, CA_ERROR_CANCELED, ended.userdata);
    }
    return CA_SUCCESS;
}

// For the tests: how often the player did one thing ("created", "opened", "destroyed",
// "played", "refused", "cancelled").
int fake_canberra_count(const char* what) {
    std::lock_guard lock(record().mutex);
    return record().counts[what];
}

// For the tests: the plays of the theme event still sounding.
int fake_canberra_sounding(const char* eventID) {
    std::lock_guard lock(record().mutex);
    int sounding = 0;
    for (const auto& [id, play] : record().sounding) {
        sounding += play.eventID == eventID ? 1 : 0;
    }
    return sounding;
}

// For the tests: ends every sound still playing, as its end would, and says how many.
int fake_canberra_finish_all() {
    std::vector<std::pair<uint32_t, Sounding>> ended;
    {
        std::lock_guard lock(record().mutex);
        ended.assign(record().sounding.begin(), record().sounding.end());
        record().sounding.clear();
    }
    for (const auto& [id, play] : ended) {
        if (play.callback != nullptr) {
            play.callback(play.context, id, CA_SUCCESS, play.userdata);
        }
    }
    return int(ended.size());
}
}
