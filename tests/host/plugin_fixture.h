// Loads the built plug-in through its entry point for each test, as a host does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/vst_host.h"

inline std::unique_ptr<fennomar::host::Plugin> loadFennomar(intptr_t versionAnswer = 2400) {
    std::string error;
    auto plugin = fennomar::host::Plugin::load(FENNOMAR_PLUGIN_PATH, error, versionAnswer);
    if (!plugin && versionAnswer != 0) ADD_FAILURE() << FENNOMAR_PLUGIN_PATH << ": " << error;
    return plugin;
}

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = loadFennomar();
        ASSERT_NE(plugin, nullptr);
    }
    vst::AEffect* effect() { return plugin->effect(); }

    std::unique_ptr<fennomar::host::Plugin> plugin;
};

// A plug-in that has been opened, given a rate and resumed.
class RunningPluginTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        plugin->start(44100.0f, 512);
    }
};
