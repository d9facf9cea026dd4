// Opening a mod reads its mod.json while holding the mod system's mutex. A
// file under the 1 MiB cap can list 110,000 enum choices (about 733 KB); its
// parse is measured beside parsing the same text as plain JSON, the floor any
// reader of it pays.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "recomp/config.h"
#include "recomp/mod_manifest.h"

namespace {

constexpr int choice_count = 110000;
constexpr size_t file_size = 733 * 1024;

// Choices of 1 to 4 characters, all different however their case is folded.
std::string choice_name(int n) {
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name;
    do {
        name += digits[n % 36];
        n /= 36;
    } while (n > 0);
    return name;
}

const std::string& many_choices_manifest() {
    static const std::string text = [] {
        std::string choices;
        for (int n = 0; n < choice_count; n++) {
            choices += (n == 0 ? "\"" : ",\"") + choice_name(n) + "\"";
        }
        std::string text = "{\"game_id\":\"zbc\",\"id\":\"many_choices\",\"display_name\":\"Many Choices\",\"version\":\"1.0.0\","
               "\"authors\":[\"Someone\"],\"minimum_recomp_version\":\"1.0.0\",\"config_schema\":{\"options\":["
               "{\"id\":\"choice\",\"name\":\"Choice\",\"type\":\"Enum\",\"default\":\"a\",\"options\":[" +
               choices + "]}]},\"description\":\"\"}";
        // A long description brings the file to its size.
        text.insert(text.size() - 2, file_size - text.size(), '.');
        return text;
    }();
    return text;
}

void BM_ParseManifestWithManyEnumChoices(benchmark::State& state) {
    const std::string& text = many_choices_manifest();
    for (auto _ : state) {
        recomp::mods::ModManifest manifest;
        recomp::config::Config config;
        std::string error_param;
        auto error = recomp::mods::parse_manifest(manifest, {text.data(), text.size()}, error_param, config);
        if (error != recomp::mods::ModOpenError::Good) {
            state.SkipWithError("the manifest was refused");
            return;
        }
        benchmark::DoNotOptimize(manifest);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_ParseManifestWithManyEnumChoices)->Unit(benchmark::kMillisecond);

void BM_ParseSameTextAsPlainJson(benchmark::State& state) {
    const std::string& text = many_choices_manifest();
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_ParseSameTextAsPlainJson)->Unit(benchmark::kMillisecond);

} // namespace
