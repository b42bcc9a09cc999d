// The stand-in messenger for Windows (WeChat.exe): see standin/README.md.
#include "standinapp.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return 2;
    standin::StandinOptions options;
    std::wstring error;
    const bool parsed = standin::parseOptions(argc, argv, &options, &error);
    LocalFree(argv);
    if (!parsed) {
        // A GUI program has no console to complain on; a debugger or DebugView shows this.
        OutputDebugStringW((L"WeChat stand-in: " + error + L"\n").c_str());
        return 2;
    }
    standin::StandinApp app(options);
    return app.run(instance);
}
