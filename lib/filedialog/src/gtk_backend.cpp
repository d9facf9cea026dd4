#include <gtk/gtk.h>

#include "filedialog/file_dialog.h"

namespace filedialog {

namespace {

// Lets GTK finish closing a dialog: without a main loop of our own, its
// windows vanish only once the pending events are handled.
void flushEvents() {
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

void addFilters(GtkFileChooser* chooser, const std::vector<Filter>& filters) {
    for (const Filter& filter : filters) {
        GtkFileFilter* gtkFilter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtkFilter, filter.name.c_str());
        for (const std::string& pattern : filter.patterns) {
            gtk_file_filter_add_pattern(gtkFilter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtkFilter);
    }
}

Result runChooser(GtkFileChooserAction action, const char* title, const char* acceptLabel, const std::vector<Filter>* filters,
                  std::string& path, std::string& error) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL, acceptLabel,
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    if (dialog == nullptr) {
        error = "Failed to create the GTK+ file dialog.";
        return Result::Error;
    }
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    }
    if (filters != nullptr) {
        addFilters(chooser, *filters);
    }
    Result result = Result::Cancel;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        gchar* filename = gtk_file_chooser_get_filename(chooser);
        gchar* utf8 = filename != nullptr ? g_filename_to_utf8(filename, -1, nullptr, nullptr, nullptr) : nullptr;
        if (utf8 != nullptr) {
            path = utf8;
            result = Result::Okay;
        } else {
            error = "The chosen path is not valid UTF-8.";
            result = Result::Error;
        }
        g_free(utf8);
        g_free(filename);
    }
    gtk_widget_destroy(dialog);
    flushEvents();
    return result;
}

class GtkBackend final : public Backend {
public:
    bool init(std::string& error) override {
        if (!gtk_init_check(nullptr, nullptr)) {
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
    // GTK aborts on a dialog made before it started: without a start, every
    // dialog fails instead.
    bool started(std::string& error) const {
        if (!initialized) {
            error = "GTK+ was not initialized.";
        }
        return initialized;
    }

    bool initialized = false;
};

} // namespace

Backend& gtkBackend() {
    static GtkBackend instance;
    return instance;
}

} // namespace filedialog

