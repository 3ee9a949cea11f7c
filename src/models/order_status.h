#pragma once

#include <QString>

// Workflow states, always stored and sent by their names ("new_", "inProgress", ...).
enum class ProductStatus { new_, inProgress, ready, removed };
enum class StationStatus { new_, inProgress, ready };

QString statusName(ProductStatus status);
QString statusName(StationStatus status);
