#pragma once

// Take files rendered in this process on each instruction set the lanes are compiled for, forced in
// turn, and held byte for byte to the ones the best of them writes.
#include "OfflineRenderer.h"
#include "RenderOptions.h"
#include "RenderScore.h"
#include "synth/BubbleLanes.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <iostream>
#include <vector>

inline void expectEveryInstructionSetWritesTheSameTakes (const std::vector<const char*>& commands,
                                                         const juce::File& folder)
{
    const auto renderAll = [&]
    {
        std::vector<juce::MemoryBlock> takes;
        const std::atomic<bool> cancelled { false };

        for (const auto* command : commands)
        {
            const auto options = RenderOptions::parse (RenderOptions::splitWords (command), folder);
            const OfflineRenderer renderer (options, RenderScore::fromOptions (options), nullptr);
            renderer.renderTake (*options.seed, options.output, options.output, cancelled, {});
            options.output.loadFileAsData (takes.emplace_back());
            options.output.deleteFile();
        }

        return takes;
    };

    hwy::SetSupportedTargetsForTest (0);
    const auto reference = renderAll();
    auto targets = 0;

    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        hwy::SetSupportedTargetsForTest (target);
        SCOPED_TRACE (BubbleLanes::targetName());
        const auto takes = renderAll();

        for (size_t i = 0; i < takes.size(); ++i)
            EXPECT_TRUE (takes[i] == reference[i]) << commands[i];

        std::cout << BubbleLanes::targetName() << ": the same takes" << std::endl;
        ++targets;
    }

    hwy::SetSupportedTargetsForTest (0);
    EXPECT_GE (targets, 2) << "more than one instruction set compiled and supported here";
}
