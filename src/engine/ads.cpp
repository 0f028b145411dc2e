/*
 * Maps a video result to its name; a value outside the enumerators also gives "Failed".
 */
#include "engine/ads.h"

namespace engine {

const char* NameOf(VideoResult r) {
    switch (r) {
        case VideoResult::Failed:
            return "Failed";
        case VideoResult::Skipped:
            return "Skipped";
        case VideoResult::Finished:
            return "Finished";
    }
    return "Failed";
}

}  // namespace engine
