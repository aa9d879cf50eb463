#pragma once

class ApiRouter;

// One function per group of endpoints; a new resource adds a file here and a
// line in DevServer::registerRoutes.
void registerSessionRoutes(ApiRouter& router);
void registerProductRoutes(ApiRouter& router);
void registerWarehouseRoutes(ApiRouter& router);
void registerStockRoutes(ApiRouter& router);
void registerStockCountRoutes(ApiRouter& router);
void registerPdaReceiptRoutes(ApiRouter& router);
void registerPdaPickRoutes(ApiRouter& router);
void registerPdaAdjustRoutes(ApiRouter& router);
void registerPdaReplenishRoutes(ApiRouter& router);
void registerPdaQueryRoutes(ApiRouter& router);
void registerPdaLocationRoutes(ApiRouter& router);
void registerReferenceRoutes(ApiRouter& router);
void registerPurchaseRoutes(ApiRouter& router);
void registerDevRoutes(ApiRouter& router);
