/* Timed condition waits of the Windows build, measured from now.

   libstdc++ hands winpthreads an absolute deadline, and winpthreads turns it
   back into whole milliseconds by rounding the deadline up and the current
   time down: a wait of 1 ms becomes a wait of 2 ms, so every
   juce::Thread::wait (1) (which paces the firmware transfer) lasted twice as
   long as asked. Linked with -Wl,--wrap=pthread_cond_timedwait, this waits
   for the time that remains until the deadline, rounded up to whole
   milliseconds once. */

#include <pthread.h>
#include <time.h>

int __real_pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* deadline);
int __wrap_pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* deadline);

int __wrap_pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* deadline)
{
    struct timespec now;

    if (deadline == NULL || clock_gettime (CLOCK_REALTIME, &now) != 0)
        return __real_pthread_cond_timedwait (condition, mutex, deadline);

    const long long nanosecondsLeft = (long long) (deadline->tv_sec - now.tv_sec) * 1000000000LL
                                      + (long long) (deadline->tv_nsec - now.tv_nsec);

    /* A deadline that has passed (or a malformed one) keeps the library's own
       handling: it reports the time-out at once. */
    if (nanosecondsLeft <= 0 || deadline->tv_nsec < 0 || deadline->tv_nsec >= 1000000000L)
        return __real_pthread_cond_timedwait (condition, mutex, deadline);

    struct timespec left;
    left.tv_sec = (time_t) (nanosecondsLeft / 1000000000LL);
    left.tv_nsec = (long) (nanosecondsLeft % 1000000000LL);
    return pthread_cond_timedwait_relative_np (condition, mutex, &left);
}
