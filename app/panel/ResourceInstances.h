#pragma once

#include <juce_core/juce_core.h>

// The text tables and the images for as long as the panel lives: the one
// place that makes the two single instances, the texts first, and deletes
// them, in the same order, once everything that uses them has gone.
class ResourceInstances
{
public:
    ResourceInstances();
    ~ResourceInstances();

    JUCE_DECLARE_NON_COPYABLE (ResourceInstances)
};
