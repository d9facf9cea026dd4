// The database file "prism.json". Missing keys take defaults; enumeration
// texts outside their tables read as the table's first text, which is also
// what a value outside the table is written as.
#include <algorithm>

#include "textures/replacement_database.h"

namespace Prism {

using json = nlohmann::json;

NLOHMANN_JSON_SERIALIZE_ENUM(ReplacementAutoPath, {
                                                      {ReplacementAutoPath::Prism, "prism"},
                                                      {ReplacementAutoPath::Rice, "rice"},
                                                  })

NLOHMANN_JSON_SERIALIZE_ENUM(ReplacementOperation, {
                                                       {ReplacementOperation::Preload, "preload"},
                                                       {ReplacementOperation::Stream, "stream"},
                                                       {ReplacementOperation::Stall, "stall"},
                                                       {ReplacementOperation::Auto, "auto"},
                                                   })

NLOHMANN_JSON_SERIALIZE_ENUM(ReplacementShift, {
                                                   {ReplacementShift::None, "none"},
                                                   {ReplacementShift::Half, "half"},
                                                   {ReplacementShift::Auto, "auto"},
                                               })

namespace {

void requireObject(const json& j) {
    if (!j.is_object()) {
        throw json::type_error::create(306, "cannot use value() with " + std::string(j.type_name()), &j);
    }
}

void readConfiguration(const json& j, ReplacementConfiguration& config) {
    requireObject(j);
    config.configurationVersion = j.value("configurationVersion", 1u);
    config.autoPath = j.value("autoPath", ReplacementAutoPath::Prism);
    config.defaultOperation = j.value("defaultOperation", ReplacementOperation::Stream);
    config.defaultShift =
        j.value("defaultShift", config.configurationVersion >= 3 ? ReplacementShift::Half : ReplacementShift::None);
    config.hashVersion = j.value("hashVersion", 1u);
}

ReplacementTexture readTexture(const json& j) {
    requireObject(j);
    ReplacementTexture texture;
    texture.path = j.value("path", std::string());
    if (const auto hashes = j.find("hashes"); hashes != j.end()) {
        requireObject(*hashes);
        const std::string older = hashes->value("prismv1", std::string());
        texture.hashes.prism = hashes->value("prism", older);
        texture.hashes.rice = hashes->value("rice", std::string());
    }
    texture.operation = j.value("operation", ReplacementOperation::Auto);
    texture.shift = j.value("shift", ReplacementShift::Auto);
    return texture;
}

std::string readWildcard(const json& j) {
    std::string wildcard = j.value("wildcard", std::string());
    std::replace(wildcard.begin(), wildcard.end(), '\\', '/');
    return wildcard;
}

// The member as an array; a member of another type raises type error 302.
std::vector<json> readArray(const json& j, const char* key) {
    return j.at(key).get<std::vector<json>>();
}

} // namespace

void from_json(const json& j, ReplacementDatabase& database) {
    requireObject(j);
    if (j.contains("configuration")) {
        readConfiguration(j.at("configuration"), database.config);
    }
    if (j.contains("textures")) {
        database.textures.clear();
        for (const json& element : readArray(j, "textures")) {
            database.textures.push_back(readTexture(element));
        }
    }
    if (j.contains("operationFilters")) {
        database.operationFilters.clear();
        for (const json& element : readArray(j, "operationFilters")) {
            requireObject(element);
            database.operationFilters.push_back(
                {readWildcard(element), element.value("operation", ReplacementOperation::Stream)});
        }
    }
    if (j.contains("shiftFilters")) {
        database.shiftFilters.clear();
        for (const json& element : readArray(j, "shiftFilters")) {
            requireObject(element);
            database.shiftFilters.push_back({readWildcard(element), element.value("shift", ReplacementShift::Half)});
        }
    }
    if (j.contains("extraFiles")) {
        database.extraFiles = j.at("extraFiles").get<std::vector<std::string>>();
    }
    database.buildHashMap();
    database.config.configurationVersion = 3;
}

void to_json(json& j, const ReplacementDatabase& database) {
    j = json::object();
    j["configuration"] = {
        {"configurationVersion", 3u},
        {"autoPath", database.config.autoPath},
        {"defaultOperation", database.config.defaultOperation},
        {"defaultShift", database.config.defaultShift},
        {"hashVersion", database.config.hashVersion},
    };
    json textures = json::array();
    for (const ReplacementTexture& texture : database.textures) {
        json element = {
            {"path", texture.path},
            {"hashes", {{"prism", texture.hashes.prism}, {"rice", texture.hashes.rice}}},
        };
        if (texture.operation != ReplacementOperation::Auto) {
            element["operation"] = texture.operation;
        }
        if (texture.shift != ReplacementShift::Auto) {
            element["shift"] = texture.shift;
        }
        textures.push_back(std::move(element));
    }
    j["textures"] = std::move(textures);
    json operationFilters = json::array();
    for (const ReplacementOperationFilter& filter : database.operationFilters) {
        operationFilters.push_back({{"wildcard", filter.wildcard}, {"operation", filter.operation}});
    }
    j["operationFilters"] = std::move(operationFilters);
    json shiftFilters = json::array();
    for (const ReplacementShiftFilter& filter : database.shiftFilters) {
        shiftFilters.push_back({{"wildcard", filter.wildcard}, {"shift", filter.shift}});
    }
    j["shiftFilters"] = std::move(shiftFilters);
    j["extraFiles"] = database.extraFiles;
}

} // namespace Prism
