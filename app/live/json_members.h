#pragma once

#include <nlohmann/json.hpp>

#include <QString>

// The members of a JSON message from the other desk, read with their bounds: each reader throws Malformed,
// saying what is wrong in words, when the member is missing, of another type or out of range.
namespace JsonMembers {

using Json = nlohmann::ordered_json;

struct Malformed {
    QString description;
};

QString string(const Json &object, const char *key);
qint64 integer(const Json &object, const char *key, qint64 minimum, qint64 maximum);
bool boolean(const Json &object, const char *key);

} // namespace JsonMembers
