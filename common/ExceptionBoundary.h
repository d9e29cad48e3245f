// Where an operation's C++ world ends: an operation with a plain result
// (1/0, a count, a path) fails rather than let an exception end the program.
// In practice the exception is an allocation failure.
#pragma once

#include <exception>
#include <utility>

namespace vontara {

// operation's result, or failure when it throws a std::exception.
template <typename Result, typename Operation>
Result resultOrFailure(Result failure, Operation&& operation) {
    try {
        return std::forward<Operation>(operation)();
    } catch (const std::exception&) {
        return failure;
    }
}

}  // namespace vontara
