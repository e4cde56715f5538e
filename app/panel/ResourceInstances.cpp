#include "app/panel/ResourceInstances.h"

#include "resources/ImageLoader.h"
#include "resources/TxtLoader.h"

ResourceInstances::ResourceInstances()
{
    TxtLoader::getInstance();
    ImageLoader::getInstance();
}

ResourceInstances::~ResourceInstances()
{
    TxtLoader::deleteInstance();
    ImageLoader::deleteInstance();
}
