/*
 * Creates the text and image singletons when constructed and, when destroyed, clears the language
 * font choices and then deletes both.
 */
#include "app/panel/ResourceInstances.h"

#include "app/look/LanguageFonts.h"
#include "resources/ImageLoader.h"
#include "resources/TxtLoader.h"

ResourceInstances::ResourceInstances()
{
    TxtLoader::getInstance();
    ImageLoader::getInstance();
}

ResourceInstances::~ResourceInstances()
{
    LanguageFonts::forgetChoices();
    TxtLoader::deleteInstance();
    ImageLoader::deleteInstance();
}
