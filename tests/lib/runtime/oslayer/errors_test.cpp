// Error reporting, the exit path and the callback groups' defaults.
#include <cstdio>
#include <string>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "death.h"
#include "os_harness.h"
#include "oslayer/callbacks.h"
#include "oslayer/errors.h"
#include "oslayer/renderer_context.h"

namespace {

std::vector<std::string>& shown_errors() {
    static std::vector<std::string> texts;
    return texts;
}

void record_error(const std::string& text) { shown_errors().push_back(text); }

std::string name_api(int32_t api) { return "api " + std::to_string(api); }

void set_error_group(oslayer::ErrorHandlingCallbacks error_handling) {
    oslayer::set_callbacks({}, {}, {}, {}, {}, {}, error_handling, {});
}

TEST(ReportError, WithoutCallbackPrintsTheTextAndALineBreakOnStandardError) {
    set_error_group({});
    testing::internal::CaptureStderr();
    oslayer::report_error("x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "x\n");
}

TEST(ReportError, WithCallbackAlsoHandsTheTextToIt) {
    set_error_group({record_error});
    testing::internal::CaptureStderr();
    oslayer::report_error("Failed to allocate memory!");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to allocate memory!\n");
    EXPECT_EQ(shown_errors(), std::vector<std::string>{"Failed to allocate memory!"});
}

struct PrintsWhenDestroyed {
    ~PrintsWhenDestroyed() { std::fprintf(stderr, "static destructor ran\n"); }
};

TEST(ExitWithStatus, PrintsTheLineAndExitsWithoutStaticDestructors) {
    EXPECT_EXIT(
        {
            static PrintsWhenDestroyed witness;
            oslayer::exit_with_status(3, "/src/some/path.cpp", 10, "f");
        },
        ::testing::ExitedWithCode(3),
        zbc::test::exact_message("Exiting with exit status '3'. Function f, at file /src/some/path.cpp:10\n"));
}

TEST(FatalError, ReportsThenExitsWithStatusOne) {
    set_error_group({});
    EXPECT_EXIT(oslayer::fatal_error("broken", "/a.cpp", 7, "g"), ::testing::ExitedWithCode(1),
                zbc::test::exact_message("broken\nExiting with exit status '1'. Function g, at file /a.cpp:7\n"));
}

struct ApiNameCase {
    int32_t api;
    const char* name;
};

void PrintTo(const ApiNameCase& c, std::ostream* out) { *out << "api " << c.api; }

class GraphicsApiNameTest : public ::testing::TestWithParam<ApiNameCase> {};

TEST_P(GraphicsApiNameTest, WithoutCallbackTheLayerNamesTheApi) {
    oslayer::set_callbacks({}, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(oslayer::get_graphics_api_name(GetParam().api), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Apis, GraphicsApiNameTest,
                         ::testing::Values(ApiNameCase{0, "Auto"}, ApiNameCase{1, "D3D12"}, ApiNameCase{2, "Vulkan"},
                                           ApiNameCase{3, "Metal"}, ApiNameCase{4, "[Unknown graphics API]"},
                                           ApiNameCase{7, "[Unknown graphics API]"},
                                           ApiNameCase{-1, "[Unknown graphics API]"}),
                         [](const auto& info) { return "Api" + std::to_string(info.index); });

TEST(GraphicsApiName, RegisteredCallbackNamesEveryValue) {
    oslayer::set_callbacks({}, {nullptr, name_api}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(oslayer::get_graphics_api_name(2), "api 2");
    EXPECT_EQ(oslayer::get_graphics_api_name(7), "api 7");
}

TEST(CreateRenderContext, ForwardsToTheRegisteredCallback) {
    oslayer::set_callbacks({}, {zbc::test::FakeRenderer::create, nullptr}, {}, {}, {}, {}, {}, {});
    auto context = oslayer::create_render_context(nullptr, nullptr, true);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(zbc::test::fake_renderer().log().developer_mode);
}

TEST(CreateRenderContext, MissingCallbackIsFatal) {
    oslayer::set_callbacks({}, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EXIT(oslayer::create_render_context(nullptr, nullptr, false), ::testing::ExitedWithCode(1),
                "^\\[Error\\] The mandatory render callback `create_render_context` was not registered\n"
                "Exiting with exit status '1'\\. Function create_render_context, at file .*callbacks\\.cpp:[0-9]+\n$");
}

} // namespace
