#pragma once
// Plays waiting to go up to the scores service.
//
// Every finished play is put in "Outbox.json" in the data folder before it is
// sent, and leaves it only when the service has answered it: accepted, or
// refused for good. Offline, rate-limited (429) or failing (5xx), it waits
// there, through restarts and crashes, and goes up oldest first when the
// service next answers: the next scene that talks to the service, the menu,
// the next play, or a try of its own after a while (half a minute, doubling
// to five minutes while the service stays away). Each play carries its own id, so a play sent again
// after a crash between the service's answer and its removal here is dropped
// by the service, and its own date, so a late upload still counts on the day
// it was played.
//
// The file is read, changed and replaced under its lock, so copies of the game
// sharing the folder add to one outbox; only one copy at a time sends from it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace outbox {

// Past this many waiting plays the oldest go, with a line in the log: a
// device offline for months still keeps its last few hundred plays.
constexpr size_t kMaxPlays = 500;
constexpr const char* kFileName = "Outbox.json";
// The first try again after a send the service did not answer, and the
// longest wait it doubles to.
constexpr float kFirstRetrySeconds = 30;
constexpr float kLastRetrySeconds = 300;

struct Play {
    std::string playId;    // lowercase GUID, 8-4-4-4-12
    int64_t playedAt = 0;  // universal time in ticks, as the service dates its records
    double value1 = 0;
    double value2 = 0;
    double value3 = 0;
    std::string difficult;
    std::string gameMode;
    std::string group1;
    std::string group2;
    std::string group3;

    bool operator==(const Play&) const = default;
};

// The waiting plays of the file's text, oldest first, or nullopt (why in `why`)
// when the text is not an outbox. Entries that do not read as a play are left
// out and counted in `dropped`.
std::optional<std::vector<Play>> Parse(const std::string& text, std::string& why,
                                       size_t* dropped = nullptr);
std::string Dump(const std::vector<Play>& plays);

// The AddScore form of a play: the fields every client sends, then its id and date.
engine::FormFields FormOf(const Play& p, const std::string& userKey);

// The client side: owned by a persistent object, so a scene change never cuts
// a send short and every scene's client shares one sender.
class PlayOutbox : public engine::Behaviour<PlayOutbox> {
  public:
    static constexpr const char* kObjectName = "WebServicesOutbox";
    // The persistent outbox of this run, made on first use.
    static PlayOutbox& Of(engine::Engine& e);

    // Puts the play at the end of the file; false (logged) when it could not.
    bool Add(const Play& play);
    // Sends the waiting plays, oldest first, unless a send is under way here
    // or in another copy, or there is no user key yet.
    void Flush();
    // What the file holds now (empty when there is none or it is damaged).
    std::vector<Play> Waiting();
    // Seconds until the outbox tries again by itself; 0: no try is due.
    float retryIn() const { return retryIn_; }

    void Update() override;

  private:
    void RetryLater();
    engine::Routine Send(std::shared_ptr<void> claim);
    bool Remove(const std::string& playId);
    std::string Path();

    bool sending_ = false;
    bool again_ = false;  // a flush was asked for while sending
    float retryIn_ = 0;
    float retryStep_ = 0;  // the wait set last; grows while the service stays away
};

}  // namespace outbox
