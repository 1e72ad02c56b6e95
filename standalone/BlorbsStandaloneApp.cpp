// The stand-alone application: the framework's settings file and plug-in holder in a window of
// our own, so the instrument can be played without a MIDI controller.
#include "BlorbsStandaloneWindow.h"

namespace
{
class BlorbsStandaloneApp : public juce::JUCEApplication
{
public:
    BlorbsStandaloneApp()
    {
        // Where and how the framework's own shell keeps its settings: ~/.config/Blorbs.settings on
        // Linux, the user's application data folder (AppData\Roaming\Blorbs) elsewhere.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX
        options.folderName = "~/.config";
#endif
        appProperties.setStorageParameters (options);

#if JUCE_WINDOWS
        // Earlier versions named the Linux folder there too, which made a folder called "~".
        const auto settings = options.getDefaultFile();
        const auto earlier = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                 .getChildFile ("~")
                                 .getChildFile (".config")
                                 .getChildFile (settings.getFileName());

        if (! settings.exists() && earlier.existsAsFile() && settings.getParentDirectory().createDirectory())
            earlier.copyFileTo (settings);
#endif
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        mainWindow =
            std::make_unique<BlorbsStandaloneWindow> (getApplicationName(), appProperties.getUserSettings());
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->getPluginHolder().savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<BlorbsStandaloneWindow> mainWindow;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (BlorbsStandaloneApp)
