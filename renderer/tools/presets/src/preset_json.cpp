#include "presets/preset_json.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "presets/preset_base.h"

namespace Prism {

bool PresetBase::readJson(const nlohmann::json& j) {
    enabled = PresetJson::member(j, "enabled", false, PresetJson::toBool);
    return true;
}

bool PresetBase::writeJson(nlohmann::json& j) const {
    if (j.is_null()) {
        j = nlohmann::json::object();
    }
    // Writing into anything but an object is the JSON library's type error.
    j["enabled"] = enabled;
    return true;
}

namespace PresetJson {

namespace {

[[noreturn]] void wrongType(const json& j, const char* expected) {
    throw json::type_error::create(302, std::string("type must be ") + expected + ", but is " + j.type_name(), &j);
}

// A floating value truncated toward zero, as the 64 bits of an integer; one
// beyond what 64 bits hold (or not a number) has no such bits and reads as 0
// rather than as whatever the conversion would leave.
uint64_t truncatedBits(double value) {
    const double t = std::trunc(value);
    if (t >= -9223372036854775808.0 && t < 9223372036854775808.0) {
        return uint64_t(int64_t(t));
    }
    if (t >= 0.0 && t < 18446744073709551616.0) {
        return uint64_t(t);
    }
    return 0;
}

uint64_t numberBits(const json& j, bool allowBool, const char* expected) {
    switch (j.type()) {
    case json::value_t::number_unsigned:
        return j.get<uint64_t>();
    case json::value_t::number_integer:
        return uint64_t(j.get<int64_t>());
    case json::value_t::number_float:
        return truncatedBits(j.get<double>());
    case json::value_t::boolean:
        if (allowBool) {
            return j.get<bool>() ? 1 : 0;
        }
        break;
    default:
        break;
    }
    wrongType(j, expected);
}

} // namespace

const json& object(const json& j) {
    if (!j.is_object()) {
        wrongType(j, "object");
    }
    return j;
}

uint32_t toUint32(const json& j) {
    return uint32_t(numberBits(j, true, "number"));
}

uint32_t toUint32NoBool(const json& j) {
    return uint32_t(numberBits(j, false, "number"));
}

uint64_t toUint64(const json& j) {
    return numberBits(j, false, "number");
}

float toFloat(const json& j) {
    if (j.is_boolean()) {
        return j.get<bool>() ? 1.0f : 0.0f;
    }
    if (!j.is_number()) {
        wrongType(j, "number");
    }
    // A number beyond a float's range would become an infinity, which JSON
    // cannot hold: it would be saved as null, and the library would then
    // refuse to load. It keeps its sign at the largest finite float instead.
    return float(std::clamp(j.get<double>(), -double(FLT_MAX), double(FLT_MAX)));
}

bool toBool(const json& j) {
    if (!j.is_boolean()) {
        wrongType(j, "boolean");
    }
    return j.get<bool>();
}

std::string toString(const json& j) {
    if (!j.is_string()) {
        wrongType(j, "string");
    }
    return j.get<std::string>();
}

Vec3 toFloat3(const json& j) {
    return Vec3{toFloat(j.at(0)), toFloat(j.at(1)), toFloat(j.at(2))};
}

Vec4 toFloat4(const json& j) {
    return Vec4{toFloat(j.at(0)), toFloat(j.at(1)), toFloat(j.at(2)), toFloat(j.at(3))};
}

json fromFloat3(const Vec3& v) {
    return json::array({double(v.x), double(v.y), double(v.z)});
}

json fromFloat4(const Vec4& v) {
    return json::array({double(v.x), double(v.y), double(v.z), double(v.w)});
}

} // namespace PresetJson

} // namespace Prism
