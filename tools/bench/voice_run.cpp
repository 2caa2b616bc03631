// The voice benchmark's scene as a plain run of a fixed length, for instruction counts that
// compare across machines: valgrind --tool=callgrind orrinvale_voice_run [0|1] [blocks]

#include "tools/bench/VoiceBenchScene.h"
#include "platform/NumberText.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>

int main (int argc, char** argv)
{
    const bool stereoDelta = argc > 1 && std::atoi (argv[1]) != 0;
    const int blocks = argc > 2 ? std::max (1, std::atoi (argv[2])) : 94; // about one second
    VoiceBenchScene scene (stereoDelta);
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        scene.renderBlock();
        sum += scene.buffer[0];
    }
    platform::printText (stdout, "%d voice-samples, checksum %g\n", blocks * VoiceBenchScene::numVoices * VoiceBenchScene::blockSize, sum);
    return 0;
}
