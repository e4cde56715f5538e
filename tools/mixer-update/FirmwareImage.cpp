#include "FirmwareImage.h"
#include "ToolName.h"

#include "firmware/FirmwareArchive.h"
#include "net/TransferFraming.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
juce::String entryNames (const std::vector<FirmwareArchive::Entry>& entries)
{
    juce::StringArray names;
    for (const auto& entry : entries)
        names.add (entry.name);
    return names.joinIntoString (", ");
}

} // namespace

FirmwareImage::~FirmwareImage() { remove(); }

void FirmwareImage::remove()
{
    bytes.reset();
    image.reset();
}

ArchiveError FirmwareImage::fail (ArchiveError code, const juce::String& text)
{
    remove();
    failure = text;
    return code;
}

ArchiveError FirmwareImage::unlock (const juce::File& archiveFile, const juce::String& wanted,
                                    const juce::String& passwordText)
{
    FirmwareArchive archive (archiveFile, passwordText.isNotEmpty()
                                              ? FirmwareArchive::passwordFrom (passwordText.toStdString())
                                              : FirmwareArchive::fixedPassword());

    if (const auto opened = archive.open(); opened != ArchiveError::none)
        return fail (opened, describeOpenFailure (opened, archiveFile));

    size_t index = 0;
    if (const auto chosen = archive.chooseEntry (wanted, index); chosen != ArchiveError::none)
    {
        if (chosen == ArchiveError::unusableEntry)
            return fail (chosen, "the entry " + archive.getEntries()[index].name + " has no usable size");

        return fail (chosen,
                     juce::String (describe (chosen)) + "; the archive holds: " + entryNames (archive.getEntries()));
    }

    const auto& entry = archive.getEntries()[index];
    entryName = entry.name;

    image = UnlockedImage::inPrivateFolder (toolName, "image.upd");
    if (image == nullptr)
        return fail (ArchiveError::cannotStore, "cannot make a private temporary folder");

    // An entry that ends before its size is told from damaged data: a size
    // field far beyond the data is found short, not failed for want of
    // memory for all it claims.
    if (const auto extracted = archive.extract (index, image->getFile()); extracted != ArchiveError::none)
        return fail (extracted,
                     extracted == ArchiveError::cannotStore
                         ? "cannot write the image in " + image->getFile().getParentDirectory().getFullPathName()
                     : extracted == ArchiveError::shortEntry
                         ? "the entry " + entryName + " is damaged: " + describe (extracted)
                         : "the entry " + entryName + " is damaged");

    // The checksum at the stream's end covers every entry, so it is read even
    // when the entry ended on a block boundary.
    if (const auto ended = archive.verifyEnd(); ended != ArchiveError::none)
        return fail (ended, describe (ended));

    size = entry.record.size;

    if (! FirmwareArchive::beginsWithIdentification (image->getFile()))
        return fail (ArchiveError::notFirmware, "the entry " + entryName + " is not firmware for this mixer");

    return ArchiveError::none;
}

// From the bytes every transfer sends, read once: the digest names exactly
// what the mixers get, and only an image read whole has one.
ArchiveError FirmwareImage::read()
{
    bytes = image->read (transferFraming::largestImage);
    if (bytes == nullptr || (juce::int64) bytes->getSize() != size)
        return fail (ArchiveError::cannotStore, "cannot read the image back");

    sha256 = juce::SHA256 (bytes->getData(), bytes->getSize()).toHexString();
    return ArchiveError::none;
}
