// The configuration dialog's device list rebuild: a snapshot of the listener's table taken under its
// lock (how long the listener is held up), and the icon list refilled with 110 x 110 previews while
// the selection is kept (how long the window is busy). The dialog throttles rebuilds to one per 5 s;
// these figures say what one costs for 8 to 256 devices with 128 x 96 preview pictures.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <mutex>

#include "configdialog/DeviceList.h"
#include "devices/serverObjekt.h"
#include "discovery/suchThread.h"

using namespace portvue;

namespace {

void fill(suchThread& listener, int count) {
    std::lock_guard lock(listener.kritischerAbschnitt);
    listener.servers.clear();
    for (int i = 0; i < count; ++i) {
        auto o = std::make_unique<serverObjekt>();
        o->FTyp = i % 4 == 0 ? AxisCam : VarnekServer;
        o->FIpAdresse = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        o->FPort = QStringLiteral("80");
        o->FName = QStringLiteral("Device %1").arg(i);
        o->FWhileConfig = true;
        o->FHasPict = true;
        o->FBild = QImage(128, 96, QImage::Format_RGB32);
        o->FBild.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
        const QString key = o->serverKey();
        listener.servers.add(key, std::move(o));
    }
}

void BM_Snapshot(benchmark::State& state) {
    suchThread listener{QPointer<QObject>()};
    fill(listener, int(state.range(0)));
    for (auto _ : state) {
        DeviceSnapshot s = takeDeviceSnapshot(&listener, nullptr);
        benchmark::DoNotOptimize(s.entries.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Snapshot)->Arg(8)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_ListRebuild(benchmark::State& state) {
    suchThread listener{QPointer<QObject>()};
    fill(listener, int(state.range(0)));
    const DeviceSnapshot s = takeDeviceSnapshot(&listener, nullptr);
    TDeviceListView view;
    view.resize(500, 400);
    view.show();
    view.rebuild(s.entries);
    view.item(view.count() / 2)->setSelected(true);
    for (auto _ : state) {
        view.rebuild(s.entries);
        QCoreApplication::processEvents();  // the repaint belongs to the cost
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListRebuild)->Arg(8)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PORTVUE_NET_INTERFACES")) qputenv("PORTVUE_NET_INTERFACES", "lo");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
