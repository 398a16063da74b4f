#pragma once

// Shared state of the whole run, registered once and looked up by its type.

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace quorvel::platform {

class StateRegistry {
public:
    // Registers `value` under its type. A type that is already registered
    // keeps its first value; returns false then.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        return values_.emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    // The value registered for `T`, or null.
    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        auto found = values_.find(std::type_index(typeid(T)));
        if (found == values_.end()) return nullptr;
        return std::static_pointer_cast<T>(found->second);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace quorvel::platform
