// The host's output as its replies: a test fails unless the output is
// nothing but whole frames, each holding JSON.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bridge_tests {

inline std::vector<nlohmann::json> replies(const std::string& output) {
    std::vector<nlohmann::json> all;
    std::size_t at = 0;
    while (at < output.size()) {
        std::uint32_t length = 0;
        if (output.size() - at < 4) {
            ADD_FAILURE() << "a cut length at " << at;
            break;
        }
        std::memcpy(&length, output.data() + at, 4);
        if (output.size() - at - 4 < length) {
            ADD_FAILURE() << "a cut reply at " << at;
            break;
        }
        all.push_back(nlohmann::json::parse(output.substr(at + 4, length), nullptr, false));
        EXPECT_FALSE(all.back().is_discarded()) << output.substr(at + 4, length);
        at += 4 + length;
    }
    return all;
}

}  // namespace bridge_tests
