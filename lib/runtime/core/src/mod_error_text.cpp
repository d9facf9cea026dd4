#include "recomp/mod_error_text.h"

#include <mutex>
#include <optional>

#include "recomp/log_text.h"

namespace recomp {

namespace {

std::string detail_in_parentheses(const std::string& detail) {
    return detail.empty() ? std::string{} : " (" + log_text(detail) + ")";
}

} // namespace

std::string mod_open_error_line(const mods::ModOpenErrorRecord& error) {
    std::string reason;
    {
        std::lock_guard lock{mods::mod_context_mutex()};
        reason = mods::mod_context().mod_open_error_to_string(error.error);
    }
    return "Error opening mod " + log_text(error.mod_path.string()) + ": " + reason +
           detail_in_parentheses(error.error_param) + "\n";
}

std::string mod_load_errors_message(const std::vector<mods::ModLoadErrorRecord>& errors) {
    std::string message = "Error loading mods:\n\n";
    for (const mods::ModLoadErrorRecord& error : errors) {
        std::optional<mods::ModDetails> details = mods::get_mod_details(error.mod_id);
        std::string reason;
        {
            std::lock_guard lock{mods::mod_context_mutex()};
            reason = mods::mod_context().mod_load_error_to_string(error.error);
        }
        message += log_text(details ? details->display_name : error.mod_id);
        message += ": " + reason + detail_in_parentheses(error.error_param) + "\n";
    }
    return message;
}

} // namespace recomp
