// Modal native dialogs: pick a folder, open a file, save a file. A dialog
// blocks its caller until the user closes it and reports success (with the
// chosen path as UTF-8 text, freed with freePath), a cancel, or an error whose
// text lastError keeps. The toolkit is GTK 3 unless a back end of the caller's
// is installed.
#pragma once

#include <string>
#include <vector>

namespace filedialog {

enum class Result { Error, Okay, Cancel };

// A filter as the caller names it: the text shown and the accepted
// extensions without dots, several separated by commas ("dds,png").
struct FilterItem {
    const char* name = nullptr;
    const char* spec = nullptr;
};

// A filter as the toolkit takes it: file-name patterns ("*.dds").
struct Filter {
    std::string name;
    std::vector<std::string> patterns;
};

// "dds,png" gives "*.dds" and "*.png"; empty entries are skipped.
std::vector<std::string> patternsOf(const char* spec);
std::vector<Filter> filtersOf(const FilterItem* items, size_t count);

// What a toolkit provides. A path is returned in path on Okay.
class Backend {
public:
    virtual ~Backend() = default;
    // False when the toolkit cannot start; the failure text is set.
    virtual bool init(std::string& error) = 0;
    virtual void quit() = 0;
    virtual Result pickFolder(std::string& path, std::string& error) = 0;
    virtual Result openFile(const std::vector<Filter>& filters, std::string& path, std::string& error) = 0;
    virtual Result saveFile(const std::vector<Filter>& filters, std::string& path, std::string& error) = 0;
};

// The GTK 3 back end, used unless another is installed.
Backend& gtkBackend();
// Installs a back end; null puts the GTK one back. Not owned.
void setBackend(Backend* backend);

// Starts the toolkit now; a dialog starts it itself when nothing has.
Result init();
void quit();
Result pickFolder(char** outPath);
Result openDialog(char** outPath, const FilterItem* filters, size_t filterCount);
Result saveDialog(char** outPath, const FilterItem* filters, size_t filterCount);
void freePath(char* path);
// The text of the last failure; empty when there was none.
const char* lastError();
void clearError();

} // namespace filedialog
