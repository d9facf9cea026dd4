#include <dlfcn.h>
#include <gtk/gtk.h>

#include "filedialog/file_dialog.h"

namespace filedialog {

namespace {

// GTK is opened at run time, not linked: every process that links the
// dialogs (the program, most test programs) would otherwise load GTK and the
// libraries under it before main, used or not.
struct Gtk {
    decltype(&gtk_init_check) init_check = nullptr;
    decltype(&gtk_events_pending) events_pending = nullptr;
    decltype(&gtk_main_iteration) main_iteration = nullptr;
    decltype(&gtk_file_filter_new) file_filter_new = nullptr;
    decltype(&gtk_file_filter_set_name) file_filter_set_name = nullptr;
    decltype(&gtk_file_filter_add_pattern) file_filter_add_pattern = nullptr;
    decltype(&gtk_file_chooser_add_filter) file_chooser_add_filter = nullptr;
    decltype(&gtk_file_chooser_dialog_new) file_chooser_dialog_new = nullptr;
    decltype(&gtk_file_chooser_set_do_overwrite_confirmation) file_chooser_set_do_overwrite_confirmation = nullptr;
    decltype(&gtk_file_chooser_get_filename) file_chooser_get_filename = nullptr;
    decltype(&gtk_dialog_run) dialog_run = nullptr;
    decltype(&gtk_widget_destroy) widget_destroy = nullptr;
    decltype(&g_filename_to_utf8) filename_to_utf8 = nullptr;
    decltype(&g_free) free = nullptr;
};

Gtk gtk;

template <typename Function>
bool resolve(void* library, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) {
        error = std::string("GTK+ lacks ") + name + ".";
    }
    return function != nullptr;
}

// Opens GTK 3 once and finds what the dialogs call; false with the reason
// when either fails.
bool loadGtk(std::string& error) {
    if (gtk.free != nullptr) {
        return true;
    }
    void* library = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = std::string("Failed to load GTK+: ") + (reason != nullptr ? reason : "libgtk-3.so.0") + ".";
        return false;
    }
    Gtk found;
    if (resolve(library, "gtk_init_check", found.init_check, error) &&
        resolve(library, "gtk_events_pending", found.events_pending, error) &&
        resolve(library, "gtk_main_iteration", found.main_iteration, error) &&
        resolve(library, "gtk_file_filter_new", found.file_filter_new, error) &&
        resolve(library, "gtk_file_filter_set_name", found.file_filter_set_name, error) &&
        resolve(library, "gtk_file_filter_add_pattern", found.file_filter_add_pattern, error) &&
        resolve(library, "gtk_file_chooser_add_filter", found.file_chooser_add_filter, error) &&
        resolve(library, "gtk_file_chooser_dialog_new", found.file_chooser_dialog_new, error) &&
        resolve(library, "gtk_file_chooser_set_do_overwrite_confirmation",
                found.file_chooser_set_do_overwrite_confirmation, error) &&
        resolve(library, "gtk_file_chooser_get_filename", found.file_chooser_get_filename, error) &&
        resolve(library, "gtk_dialog_run", found.dialog_run, error) &&
        resolve(library, "gtk_widget_destroy", found.widget_destroy, error) &&
        resolve(library, "g_filename_to_utf8", found.filename_to_utf8, error) &&
        resolve(library, "g_free", found.free, error)) {
        gtk = found;
        return true;
    }
    dlclose(library);
    return false;
}

// Lets GTK finish closing a dialog: without a main loop of our own, its
// windows vanish only once the pending events are handled.
void flushEvents() {
    while (gtk.events_pending()) {
        gtk.main_iteration();
    }
}

void addFilters(GtkFileChooser* chooser, const std::vector<Filter>& filters) {
    for (const Filter& filter : filters) {
        GtkFileFilter* gtkFilter = gtk.file_filter_new();
        gtk.file_filter_set_name(gtkFilter, filter.name.c_str());
        for (const std::string& pattern : filter.patterns) {
            gtk.file_filter_add_pattern(gtkFilter, pattern.c_str());
        }
        gtk.file_chooser_add_filter(chooser, gtkFilter);
    }
}

Result runChooser(GtkFileChooserAction action, const char* title, const char* acceptLabel, const std::vector<Filter>* filters,
                  std::string& path, std::string& error) {
    GtkWidget* dialog = gtk.file_chooser_dialog_new(title, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL, acceptLabel,
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    if (dialog == nullptr) {
        error = "Failed to create the GTK+ file dialog.";
        return Result::Error;
    }
    // The casts unchecked: the checked ones call into GObject.
    auto* chooser = reinterpret_cast<GtkFileChooser*>(dialog);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk.file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    }
    if (filters != nullptr) {
        addFilters(chooser, *filters);
    }
    Result result = Result::Cancel;
    if (gtk.dialog_run(reinterpret_cast<GtkDialog*>(dialog)) == GTK_RESPONSE_ACCEPT) {
        gchar* filename = gtk.file_chooser_get_filename(chooser);
        gchar* utf8 = filename != nullptr ? gtk.filename_to_utf8(filename, -1, nullptr, nullptr, nullptr) : nullptr;
        if (utf8 != nullptr) {
            path = utf8;
            result = Result::Okay;
        } else {
            error = "The chosen path is not valid UTF-8.";
            result = Result::Error;
        }
        gtk.free(utf8);
        gtk.free(filename);
    }
    gtk.widget_destroy(dialog);
    flushEvents();
    return result;
}

class GtkBackend final : public Backend {
public:
    bool init(std::string& error) override {
        if (!loadGtk(error)) {
            return false;
        }
        if (!gtk.init_check(nullptr, nullptr)) {
            error = "Failed to initialize GTK+ with gtk_init_check.";
            return false;
        }
        initialized = true;
        return true;
    }

    // GTK keeps nothing that must be released.
    void quit() override {}

    Result pickFolder(std::string& path, std::string& error) override {
        if (!started(error)) {
            return Result::Error;
        }
        return runChooser(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Select folder", "_Select", nullptr, path, error);
    }

    Result openFile(const std::vector<Filter>& filters, std::string& path, std::string& error) override {
        if (!started(error)) {
            return Result::Error;
        }
        return runChooser(GTK_FILE_CHOOSER_ACTION_OPEN, "Open File", "_Open", &filters, path, error);
    }

    Result saveFile(const std::vector<Filter>& filters, std::string& path, std::string& error) override {
        if (!started(error)) {
            return Result::Error;
        }
        return runChooser(GTK_FILE_CHOOSER_ACTION_SAVE, "Save File", "_Save", &filters, path, error);
    }

private:
    // GTK and the libraries under it are loaded by the first dialog, not
    // before: a program that shows none (the game in play) never waits for
    // them. GTK aborts on a dialog made before it started, so a start that
    // fails makes the dialog fail, and the next dialog tries again.
    bool started(std::string& error) { return initialized || init(error); }

    bool initialized = false;
};

} // namespace

Backend& gtkBackend() {
    static GtkBackend instance;
    return instance;
}

} // namespace filedialog

