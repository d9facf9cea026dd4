#include "whole_game/unseen_mask.h"

#include <algorithm>
#include <cstdio>

namespace zbc::test::whole_game {
namespace {

constexpr size_t game_screen_pixels = 320 * 240;

double share_percent(size_t part, size_t whole) {
    return whole == 0 ? 0.0 : 100.0 * double(part) / double(whole);
}

} // namespace

UnseenAccount account_for_unseen(const std::vector<bool>& mask, int width, int height,
                                 const std::vector<UnseenReason>& reasons, const std::vector<bool>& compared) {
    UnseenAccount account;
    account.pixels = size_t(width) * size_t(height);
    account.per_reason.assign(reasons.size(), 0);
    std::vector<std::vector<bool>> places;
    for (const UnseenReason& reason : reasons) {
        places.push_back(ignored_pixels(width, height, reason.places));
    }
    int* box = account.unnamed_box;
    for (size_t p = 0; p < mask.size() && p < account.pixels; p++) {
        if (!mask[p]) {
            continue;
        }
        if (p < compared.size() && compared[p]) {
            account.compared_elsewhere++;
            continue;
        }
        account.total++;
        size_t r = 0;
        while (r < places.size() && !places[r][p]) {
            r++;
        }
        if (r < places.size()) {
            account.per_reason[r]++;
            continue;
        }
        const int x = int(p % size_t(width)), y = int(p / size_t(width));
        if (account.unnamed++ == 0) {
            box[0] = x, box[1] = y, box[2] = x + 1, box[3] = y + 1;
        } else {
            box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x + 1), box[3] = std::max(box[3], y + 1);
        }
    }
    return account;
}

std::string unseen_shares(const UnseenAccount& account, const std::vector<UnseenReason>& reasons,
                          size_t ceiling_screen_pixels) {
    char text[160];
    std::snprintf(text, sizeof text, "%.2f %% of the picture (ceiling %.2f %%):", share_percent(account.total, account.pixels),
                  share_percent(ceiling_screen_pixels, game_screen_pixels));
    std::string line = text;
    for (size_t r = 0; r < reasons.size() && r < account.per_reason.size(); r++) {
        std::snprintf(text, sizeof text, " %s %.2f %%,", reasons[r].name.c_str(),
                      share_percent(account.per_reason[r], account.pixels));
        line += text;
    }
    std::snprintf(text, sizeof text, " no reason %.2f %%", share_percent(account.unnamed, account.pixels));
    line += text;
    if (account.compared_elsewhere != 0) {
        std::snprintf(text, sizeof text, " (besides %.2f %% that another check compared)",
                      share_percent(account.compared_elsewhere, account.pixels));
        line += text;
    }
    return line;
}

std::string unseen_faults(const UnseenAccount& account, size_t ceiling_screen_pixels) {
    std::string faults;
    char text[240];
    if (account.unnamed != 0) {
        const int* box = account.unnamed_box;
        std::snprintf(text, sizeof text, "%zu pixels left out for no reason, within (%d, %d)-(%d, %d) of the picture",
                      account.unnamed, box[0], box[1], box[2], box[3]);
        faults += text;
    }
    if (account.total * game_screen_pixels > ceiling_screen_pixels * account.pixels) {
        const size_t on_screen = (account.total * game_screen_pixels + account.pixels - 1) / account.pixels;
        std::snprintf(text, sizeof text,
                      "%s%zu pixels left out, %zu pixels of the game's screen (%.2f %% of the picture), more than its "
                      "ceiling of %zu",
                      faults.empty() ? "" : "; ", account.total, on_screen, share_percent(account.total, account.pixels),
                      ceiling_screen_pixels);
        faults += text;
    }
    return faults;
}

} // namespace zbc::test::whole_game
