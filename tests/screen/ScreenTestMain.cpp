// The tests run on a thread of their own while the message thread runs its loop as an application's
// does, so windows are mapped, painted and repainted by the framework itself between a test's steps.
#include "OnScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // No audio server is started for the stand-alone's device manager.
    setenv ("JACK_NO_START_SERVER", "1", 1);

    juce::ScopedJuceInitialiser_GUI juce;

    OnScreen::reportDisplayErrors();
    auto result = 1;
    std::thread tests (
        [&result]
        {
            result = RUN_ALL_TESTS();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });

    juce::MessageManager::getInstance()->runDispatchLoop();
    tests.join();
    return result;
}
