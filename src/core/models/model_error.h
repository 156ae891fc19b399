#pragma once

#include <stdexcept>
#include <string>

// A backend record that cannot be read as its model.
class ModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
