// SPDX-License-Identifier: MIT
#pragma once
// The catalogue archive's download: the task record and the download object that live from
// start-up to the exit clean-up, the hand-over of the archive task, the percentage in the
// caption while it runs, and the completion step that unpacks res/Y1.zip, deletes it and loads
// the catalogue again. A download that brings no catalogue (the task refused, the transfer
// failed, the archive damaged) stops the ticks and says so in the caption.

#include "core/text.h"
#include "platform/download_manager.h"

#include <cstdint>

namespace qs {

// Program start, before the window exists: the record with its defaults, the empty object.
void initDownloadState();
// The exit clean-up: stops a running download, releases the record, the object and the
// catalogue. A download that ends afterwards changes nothing.
void releaseDownloadState();

// Hands the archive task to the download manager and starts the progress ticks. A leftover
// res/Y1.zip of an earlier run is removed first, so the completion step unpacks the new one.
void startArchiveDownload(const Text& link);

// The download manager's event routine: 3 stores the size, 4 runs the completion step.
int onDownloadEvent(int event, std::intptr_t pointer, int value, int extra, DownloadTaskId task);

// loadCatalogue, one call at a time: the worker's load and the completion step's may overlap,
// and the one that started last must also finish last, or a load that read the parts while
// they were being unpacked could replace the complete catalogue.
void loadCatalogueInTurn();

// The timer tick of 时钟1: the percentage into the caption.
void progressTick();

// The caption for `done` bytes of `total` ("青梭 37.5%"); while the total is unknown (0) a
// caption that shows what has arrived.
Text progressCaption(std::int32_t done, double total);
// p rounded to two decimals, halves away from zero after a 1e-12 nudge.
double roundPercent(double p);

} // namespace qs
