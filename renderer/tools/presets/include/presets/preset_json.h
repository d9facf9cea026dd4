// The value forms every preset kind reads and writes. Readers take a member
// with a default when its key is missing; a value of a kind they do not
// accept raises the JSON library's type or range error, which the library
// file loader catches.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "frame/matrix.h"

namespace Prism::PresetJson {

using json = nlohmann::json;

// The object j itself; anything else is a type error, as reading a member
// from it would be.
const json& object(const json& j);

// Any number, or a boolean as 0 or 1, cut to 32 bits; a floating value is
// truncated toward zero.
uint32_t toUint32(const json& j);
// As toUint32, without the boolean: the form of the material record's words.
uint32_t toUint32NoBool(const json& j);
// Any number, a floating value truncated toward zero; a boolean is an error.
uint64_t toUint64(const json& j);
// Any number, or a boolean as 0 or 1; a number beyond a float's range reads
// as the largest finite float of its sign.
float toFloat(const json& j);
// A JSON boolean only.
bool toBool(const json& j);
// A JSON string only.
std::string toString(const json& j);
// Elements 0 to 2 (3) of an array, each as a float; a missing element is an
// error and later ones are ignored.
Vec3 toFloat3(const json& j);
Vec4 toFloat4(const json& j);

json fromFloat3(const Vec3& v);
json fromFloat4(const Vec4& v);

// The member `key` of the object j converted by `convert`, or `fallback` when
// j has no such key.
template <typename T, typename Convert>
T member(const json& j, const char* key, T fallback, Convert convert) {
    const json& o = object(j);
    auto it = o.find(key);
    return it == o.end() ? fallback : T(convert(*it));
}

} // namespace Prism::PresetJson
