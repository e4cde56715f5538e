# Our own code is warning-free; JUCE's headers come in as system headers.
function (zrv_warnings target)
    target_compile_options (${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
