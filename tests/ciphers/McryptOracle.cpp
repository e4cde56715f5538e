/*
 * Encrypts test data with libmcrypt as an independent reference. encrypt opens the algorithm and
 * mode module, refuses key and IV sizes that libmcrypt would otherwise adjust, initialises the
 * module with copies of the key and IV, and encrypts the data vector in place before returning it.
 * Every failure after the module opens closes it before throwing.
 */
#include "McryptOracle.h"

#include <mcrypt.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace McryptOracle
{
namespace
{
// True only if keySize is exactly one of the sizes the algorithm lists; the list is released with
// std::free once searched.
bool supportsKeySizeAsIs (MCRYPT td, int keySize)
{
    int count = 0;
    auto* sizes = mcrypt_enc_get_supported_key_sizes (td, &count);
    const bool supported = std::find (sizes, sizes + count, keySize) != sizes + count;
    std::free (sizes);
    return supported;
}
} // namespace

std::vector<unsigned char> encrypt (const std::string& algorithm, const std::string& mode,
                                    const std::vector<unsigned char>& key, const std::vector<unsigned char>& iv,
                                    std::vector<unsigned char> data)
{
    auto td =
        mcrypt_module_open (const_cast<char*> (algorithm.c_str()), nullptr, const_cast<char*> (mode.c_str()), nullptr);

    if (td == MCRYPT_FAILED)
        throw std::runtime_error ("libmcrypt lacks " + algorithm + "/" + mode);

    auto fail = [td] (const std::string& why)
    {
        mcrypt_module_close (td);
        throw std::runtime_error (why);
    };

    if (! supportsKeySizeAsIs (td, (int) key.size()))
        fail ("libmcrypt would pad a key of " + std::to_string (key.size()) + " bytes");

    if (mcrypt_enc_mode_has_iv (td) && (int) iv.size() != mcrypt_enc_get_iv_size (td))
        fail ("wrong IV size for " + algorithm);

    // Copies are made because the init call takes non-const pointers, while the parameters are
    // const references.
    auto keyCopy = key;
    auto ivCopy = iv;

    if (mcrypt_generic_init (td, keyCopy.data(), (int) keyCopy.size(), ivCopy.empty() ? nullptr : ivCopy.data()) < 0)
        fail ("mcrypt_generic_init failed");

    if (mcrypt_generic (td, data.data(), (int) data.size()) != 0)
        fail ("mcrypt_generic failed");

    mcrypt_generic_deinit (td);
    mcrypt_module_close (td);
    return data;
}
} // namespace McryptOracle
