#pragma once
// The HTTP form client over libcurl: requests run on one background thread and
// are completed on the main thread by Poll().
#include <memory>

#include "engine/http.h"

namespace curlhttp {

std::unique_ptr<engine::IHttp> CreateHttp();

}  // namespace curlhttp
