// What every preset kind shares: the enabled flag and the two JSON
// operations. Presets are held by value in libraries keyed by name and are
// copied member by member.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace Prism {

class PresetBase {
public:
    virtual ~PresetBase() = default;

    // Reads "enabled" (false when missing) from the object j.
    virtual bool readJson(const nlohmann::json& j);
    // Stores "enabled"; a null j becomes an object first.
    virtual bool writeJson(nlohmann::json& j) const;

    bool enabled = true;

protected:
    PresetBase() = default;
    PresetBase(const PresetBase&) = default;
    PresetBase& operator=(const PresetBase&) = default;
};

} // namespace Prism
